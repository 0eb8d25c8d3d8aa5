// The drop-file readers and the write-back rewrites as tables: what each host writes, the
// variants (line ends, padding, seconds, words for numbers, dates with dashes), and the line
// named for each kind of bad file.
#include "zorvane/lifecycle/drop_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/lifecycle/host_write_back.h"
#include "zorvane/util/strings.h"

namespace {

using namespace zorvane;

std::string join(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string out;
    for (const std::string& l : lines) out += l + end;
    return out;
}

// Eleven lines that parse as they stand. The ones the tests change or compare are 1 comm type, 2
// handle, 4 software or board, 6 name, 7 alias, 8 security, 9 time left, 10 emulation and 11 node.
// Their order is the format, so an entry put in the middle would shift all the numbers passed to
// with_line().
std::vector<std::string> door32_lines() {
    return {"2",  "5",          "38400", "Synchronet BBS for Linux  Version 3.22a",
            "12", "Mary Jones", "Mary",  "50",
            "45", "1",          "3"};
}

// The list comes in by value, so the caller's copy stays as it was and calls can be nested to
// change two lines. n counts from 1, as the error messages do, and must lie between 1 and the
// size: nothing checks it, and 0 would wrap round to a huge index.
std::vector<std::string> with_line(std::vector<std::string> lines, int n, std::string text) {
    lines[static_cast<std::size_t>(n - 1)] = std::move(text);
    return lines;
}

// A bad file, the line its refusal names and words of the message.
struct Refusal {
    // Held as std::string, not as a C string, because some bad files contain NUL bytes.
    std::string bytes;
    // Counts from 1; 0 stands for a file with nothing in it, where no line can be named. A file
    // that is too short names the first line it lacks: three lines of a DOOR32.SYS give 4.
    int line;
    const char* says;
};

// Takes the parser as a plain function pointer, so one loop serves the three text formats. The
// message is compared by a part of it, which leaves its other words free to change, while the line
// number must match exactly.
void expect_refusals(DropFileRead (*parse)(std::string_view), const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        const DropFileRead r = parse(c.bytes);
        EXPECT_FALSE(r.caller) << c.says;
        EXPECT_EQ(r.error.line, c.line) << c.says;
        EXPECT_NE(r.error.what.find(c.says), std::string::npos) << r.error.what;
    }
}

// Blanks, tabs, NULs, carriage returns and the byte 0x1A at the end of a line are dropped. An
// empty line counts when it has its own line end, so "b\n\n" gives "b" and "", but NULs after the
// last line end make no further line. The cases with a NUL inside give their length, because a C
// string would end there; the length 11 also leaves off the last "\n" of its literal, so that file
// ends in 0x1A.
TEST(DropFileLines, LineEndsPaddingAndTheEndOfTheFile) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {std::string("a  \t\0\r\n\r\nb\x1a\n", 11), {"a", "", "b"}},
        {std::string("a\n\0\0\0", 5), {"a"}},
        {"a\r\r\nb\n\n", {"a", "b", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // The reader yields string_views, so they are copied into strings that can be compared
        // with the expected list.
        for (std::string_view l : drop_file_lines(c.bytes)) got.emplace_back(l);
        EXPECT_EQ(got, c.lines) << c.bytes;
    }
}

TEST(Door32Sys, WhatEachHostWrites) {
    struct Case {
        const char* host;
        std::string bytes;
        int comm, handle, minutes, node;
        char graphics;
        std::string name;
        // Last and with a default, so that only the UTF-8 case has to give it.
        bool utf8 = false;
    } cases[] = {
        {"Synchronet, socket I/O", join(door32_lines()), 2, 5, 45, 3, 'Y', "Mary"},
        {"WWIV: seconds", join(with_line(with_line(door32_lines(), 4, "WWIV 5.9"), 9, "2700")), 2,
         5, 45, 3, 'Y', "Mary"},
        {"Maximus NG: the word ASCII", join(with_line(door32_lines(), 10, "ASCII")), 2, 5, 45, 3,
         'N', "Mary"},
        {"the word ANSI, CRLF, blanks and NULs",
         join(with_line(door32_lines(), 10, std::string("ANSI  \0", 7)), "\r\n"), 2, 5, 45, 3, 'Y',
         "Mary"},
        {"UTF-8", join(with_line(door32_lines(), 10, "utf-8")), 2, 5, 45, 3, 'Y', "Mary", true},
        {"Avatar has no ANSI", join(with_line(door32_lines(), 10, "2")), 2, 5, 45, 3, 'N', "Mary"},
        {"ENiGMA: -1, no alias", join(with_line(with_line(door32_lines(), 2, "-1"), 7, "")), 2, -1,
         45, 3, 'Y', "Mary Jones"},
        {"negative time is none", join(with_line(door32_lines(), 9, "-5")), 2, 5, 0, 3, 'Y',
         "Mary"},
    };
    for (const Case& c : cases) {
        const DropFileRead r = parse_door32_sys(c.bytes);
        // ASSERT, not EXPECT: the checks below reach through r.caller, which holds nothing after a
        // refusal.
        ASSERT_TRUE(r.caller) << c.host << ": " << r.error.line << " " << r.error.what;
        EXPECT_EQ(r.caller->comm_type, c.comm) << c.host;
        EXPECT_EQ(r.caller->handle, c.handle) << c.host;
        EXPECT_EQ(r.caller->minutes_left, c.minutes) << c.host;
        EXPECT_EQ(r.caller->node, c.node) << c.host;
        EXPECT_EQ(r.caller->graphics, c.graphics) << c.host;
        EXPECT_EQ(r.caller->name(), c.name) << c.host;
        EXPECT_EQ(r.caller->utf8, c.utf8) << c.host;
        EXPECT_EQ(r.caller->security, 50) << c.host;
    }
}

TEST(Door32Sys, BadFilesNameTheLine) {
    expect_refusals(
        parse_door32_sys,
        {
            {"", 0, "is empty"},
            {std::string(5, '\0'), 0, "is empty"},
            {"2\n-1\n38400\n", 4, "a DOOR32.SYS has 11 lines, this one 3"},
            {join(with_line(door32_lines(), 1, "7")), 1, "comm type (0, 1 or 2) is out of range"},
            {join(with_line(door32_lines(), 2, "x")), 2, "comm handle is not a number"},
            {join(with_line(door32_lines(), 8, "high")), 8, "security level is not a number"},
            {join(with_line(door32_lines(), 9, "45 min")), 9, "time left is not a number"},
            {join(with_line(door32_lines(), 10, "PETSCII")), 10, "emulation"},
            {join(with_line(door32_lines(), 11, "")), 11, "node number is not a number"},
            {join(with_line(with_line(door32_lines(), 6, ""), 7, "")), 6, "gives no caller name"},
        });
}

// The 52-line form, cut to the first count lines. The ones the tests rely on are 1 port, 4 node,
// 10 name, 15 security, 17 last date on, 18 seconds, 19 minutes, 20 graphics, 21 page length, 36
// alias and 42 minute bank. Seconds and minutes agree here, 2700 / 60 = 45, so a test has to
// change one of them to show which the reader trusts.
std::vector<std::string> door_sys_lines(int count) {
    std::vector<std::string> l = {
        "COM1:",     "38400", "8",          "3",           "38400",    "Y",        "Y",
        "Y",         "Y",     "Mary Jones", "Springfield", "555-1234", "555-4321", "SECRET",
        "50",        "12",    "03/01/26",   "2700",        "45",       "GR",       "23",
        "Y",         "ABC",   "0",          "12/31/26",    "5",        "Z",        "3",
        "4",         "0",     "9999",       "01/01/70",    "/node3/",  "/data/",   "The Sysop",
        "Mary",      "00:00", "Y",          "N",           "Y",        "7",        "120",
        "03/01/26",  "14:05", "13:00",      "999",         "0",        "100",      "200",
        "a comment", "0",     "17"};
    // A count under 52 drops lines from the end; a larger one would add empty lines.
    l.resize(static_cast<std::size_t>(count));
    return l;
}

TEST(DoorSys, TheFormsAndTheHostsVariants) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int minutes;
        // std::nullopt means that the file gives no bank, which the write-back must be able to
        // tell from a bank of 0.
        std::optional<int> bank;
        char graphics = 'Y';
        bool local = false;
        std::string name = "Mary";
        // Two-digit year, month, day: "03/01/26" becomes "260301", and "01-01-1971", with dashes
        // and a long year, becomes "710101".
        std::string last_on = "260301";
    } cases[] = {
        {"52 lines", door_sys_lines(52), 45, 120},
        {"51 lines", door_sys_lines(51), 45, 120},
        {"31 lines: no bank, no alias", door_sys_lines(31), 45, std::nullopt, 'Y', false,
         "Mary Jones"},
        {"31 lines and 21 empty ones",
         [] {
             // Filled up to the length of the long form, so the count of lines alone can't tell
             // the reader that the later fields are missing.
             auto l = door_sys_lines(31);
             l.resize(52);
             return l;
         }(),
         45, std::nullopt, 'Y', false, "Mary Jones"},
        {"Talisman: minutes fixed at 999, the seconds are right",
         with_line(with_line(door_sys_lines(52), 19, "999"), 17, "01-01-1971"), 45, 120, 'Y', false,
         "Mary", "710101"},
        {"seconds capped at 32767: the minutes are right",
         with_line(with_line(door_sys_lines(52), 18, "32767"), 19, "600"), 600, 120},
        {"WWIV: COM0 without a colon is local", with_line(door_sys_lines(52), 1, "COM0"), 45, 120,
         'Y', true},
        {"no graphics", with_line(door_sys_lines(52), 20, "NG"), 45, 120, 'N'},
        {"seven bits", with_line(door_sys_lines(52), 20, "7E"), 45, 120, '7'},
        {"an empty page length", with_line(door_sys_lines(52), 21, ""), 45, 120},
    };
    for (const Case& c : cases) {
        // Joined with CR LF, so all the forms are also read with the two-byte line end; the
        // refusals below use a bare LF.
        const DropFileRead r = parse_door_sys(join(c.lines, "\r\n"));
        ASSERT_TRUE(r.caller) << c.what << ": " << r.error.line << " " << r.error.what;
        EXPECT_EQ(r.caller->minutes_left, c.minutes) << c.what;
        EXPECT_EQ(r.caller->minute_bank, c.bank) << c.what;
        EXPECT_EQ(r.caller->graphics, c.graphics) << c.what;
        EXPECT_EQ(r.caller->local, c.local) << c.what;
        EXPECT_EQ(r.caller->name(), c.name) << c.what;
        EXPECT_EQ(r.caller->last_date_on, c.last_on) << c.what;
        EXPECT_EQ(r.caller->node, 3) << c.what;
        EXPECT_EQ(r.caller->security, 50) << c.what;
        EXPECT_TRUE(r.caller->expert) << c.what;
    }
}

TEST(DoorSys, BadFilesNameTheLine) {
    expect_refusals(
        parse_door_sys,
        {
            {join(door_sys_lines(30)), 31, "a DOOR.SYS has 31, 51 or 52 lines, this one 30"},
            {join(with_line(door_sys_lines(52), 4, "three")), 4, "node number"},
            {join(with_line(door_sys_lines(52), 15, "fifty")), 15,
             "security level is not a number"},
            {join(with_line(door_sys_lines(52), 18, "lots")), 18, "seconds left"},
            {join(with_line(door_sys_lines(52), 19, "")), 19, "minutes left"},
            {join(with_line(door_sys_lines(52), 21, "999")), 21, "page length is out of range"},
            {join(with_line(door_sys_lines(52), 42, "plenty")), 42, "minute bank"},
            {join(with_line(with_line(door_sys_lines(52), 10, ""), 36, "")), 10, "no caller name"},
        });
}

// Thirteen lines: 1 is the board, 2 and 3 the sysop's first and last name, 4 the port, 5 the
// speed, 7 and 8 the caller's first and last name, 10 graphics, 11 security and 12 minutes. Names
// come in two parts, unlike the other two formats, and there is no line for an alias or a node.
std::vector<std::string> dorinfo_lines() {
    return {"The Arena", "Sam",  "Sysop", "COM1",        "38400 BAUD,N,8,1",
            "0",         "Mary", "Jones", "Springfield", "1",
            "50",        "45",   "-1"};
}

TEST(DorinfoDef, WhatEachHostWrites) {
    struct Case {
        const char* host;
        std::string bytes;
        std::string name, sysop;
        int minutes;
        char graphics;
        bool local = false;
        long baud = 38400;
    } cases[] = {
        {"Mystic, LF", join(dorinfo_lines()), "Mary Jones", "Sam Sysop", 45, 'Y'},
        {"Synchronet: 12 lines, upper case",
         [] {
             auto l = dorinfo_lines();
             l.resize(12);
             for (std::string& s : l)
                 for (char& ch : s) ch = ascii_upper(ch);
             return join(l);
         }(),
         "MARY JONES", "SAM SYSOP", 45, 'Y'},
        {"Synchronet: a local call",
         join(with_line(with_line(dorinfo_lines(), 4, "COM0"), 5, "0 BAUD,N,8,1")), "Mary Jones",
         "Sam Sysop", 45, 'Y', true, 0},
        {"ENiGMA: CR LF, 0 for local, the first word twice, 2 for ANSI, 546 minutes",
         join({"The Arena", "Sam", "Sam", "0", "57600", "0", "Mary", "Mary", "", "2", "30", "546",
               "-1"},
              "\r\n"),
         "Mary", "Sam", 546, 'Y', true, 57600},
        {"no graphics, padded numbers",
         join(with_line(with_line(dorinfo_lines(), 10, " 0 "), 12, std::string("45\0\x1a", 4))),
         "Mary Jones", "Sam Sysop", 45, 'N'},
        {"negative minutes are none", join(with_line(dorinfo_lines(), 12, "-3")), "Mary Jones",
         "Sam Sysop", 0, 'Y'},
    };
    for (const Case& c : cases) {
        const DropFileRead r = parse_dorinfo_def(c.bytes);
        ASSERT_TRUE(r.caller) << c.host << ": " << r.error.line << " " << r.error.what;
        EXPECT_EQ(r.caller->name(), c.name) << c.host;
        EXPECT_EQ(r.caller->sysop_name, c.sysop) << c.host;
        EXPECT_EQ(r.caller->minutes_left, c.minutes) << c.host;
        // The format has only minutes, so the seconds are worked out from them after negative
        // values have become 0: 45 gives 2700 and -3 gives 0.
        EXPECT_EQ(r.caller->seconds_left, c.minutes * 60) << c.host;
        EXPECT_EQ(r.caller->graphics, c.graphics) << c.host;
        EXPECT_EQ(r.caller->local, c.local) << c.host;
        EXPECT_EQ(r.caller->baud, c.baud) << c.host;
        EXPECT_EQ(r.caller->node, 0) << c.host;  // the name carries it
        EXPECT_TRUE(r.caller->alias.empty()) << c.host;
    }
}

TEST(DorinfoDef, GarbledFilesNameTheLine) {
    expect_refusals(
        parse_dorinfo_def,
        {
            {"", 0, "is empty"},
            {"The Arena\nSam\nSysop\n", 4, "a DORINFO1.DEF has 12 or 13 lines, this one 3"},
            {join(with_line(dorinfo_lines(), 10, "ANSI")), 10,
             "graphics (0, 1 or 2) is not a number"},
            {join(with_line(dorinfo_lines(), 10, "-1")), 10,
             "graphics (0, 1 or 2) is out of range"},
            {join(with_line(dorinfo_lines(), 11, "high")), 11, "security level is not a number"},
            {join(with_line(dorinfo_lines(), 11, "70000")), 11, "security level is out of range"},
            {join(with_line(dorinfo_lines(), 12, "45 min")), 12, "minutes left is not a number"},
            {join(with_line(with_line(dorinfo_lines(), 7, ""), 8, "")), 7, "gives no caller name"},
            // A DOOR.SYS given the wrong name: its line 10 is the caller's name, not graphics.
            {join(door_sys_lines(52)), 10, "graphics"},
        });
}

TEST(DropFileBoardName, TheBoardsNameWhereTheFileGivesOne) {
    struct Case {
        const char* host;
        // The file is parsed while the table is built, so cases from three parsers can share one
        // loop.
        DropFileRead read;
        std::string board;
    } cases[] = {
        {"Synchronet: its software", parse_door32_sys(join(door32_lines())), ""},
        {"WWIV: its software",
         parse_door32_sys(join(with_line(with_line(door32_lines(), 4, "WWIV 5.9"), 9, "2700"))),
         ""},
        {"Mystic: its software",
         parse_door32_sys(join(with_line(door32_lines(), 4, "Mystic 1.10 A38"))), ""},
        {"Talisman: its software",
         parse_door32_sys(join(with_line(door32_lines(), 4, "Talisman v0.52-dev"))), ""},
        {"ENiGMA: the board", parse_door32_sys(join(with_line(door32_lines(), 4, "The Arena"))),
         "The Arena"},
        {"Maximus: the system", parse_door32_sys(join(with_line(door32_lines(), 4, "WWIVnet Hub"))),
         "WWIVnet Hub"},
        {"DORINFO1.DEF line 1", parse_dorinfo_def(join(dorinfo_lines())), "The Arena"},
        {"DOOR.SYS has none", parse_door_sys(join(door_sys_lines(52))), ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.read.caller) << c.host << ": " << c.read.error.what;
        EXPECT_EQ(c.read.caller->board_name, c.board) << c.host;
    }
}

// Neither the size nor the byte is enough alone. At 144 bytes, the character '0' or '1' after the
// first 128 means wwiv and the byte value 1 means extended; at 148 bytes the form is extended even
// though the byte there is '1'.
TEST(PcboardSysForm, BySizeAndTheByteAfter128) {
    EXPECT_EQ(pcboard_sys_form(std::string(128, ' ')), PcboardSysForm::classic);
    EXPECT_EQ(pcboard_sys_form(std::string(128, ' ') + "1" + std::string(15, '\0')),
              PcboardSysForm::wwiv);
    EXPECT_EQ(pcboard_sys_form(std::string(128, ' ') + "0" + std::string(15, '\0')),
              PcboardSysForm::wwiv);
    EXPECT_EQ(
        pcboard_sys_form(std::string(128, ' ') + std::string(1, '\1') + std::string(15, '\0')),
        PcboardSysForm::extended);
    EXPECT_EQ(pcboard_sys_form(std::string(148, '1')), PcboardSysForm::extended);
}

// The input is a 40-byte header and one 218-byte record, 258 bytes in all; the offsets added to 40
// below count from the start of that record.
TEST(UsersSys, TheFixedRecordBecomesTheUserRecord) {
    std::string bytes(40 + 218, '\0');
    std::string rec;
    // The count replaced equals the length of the text, 10 here and 11 for the city. With any
    // other count the buffer would change its length and the later offsets would point at the
    // wrong bytes.
    bytes.replace(40, 10, "MARY JONES");
    bytes.replace(40 + 26, 11, "SPRINGFIELD");
    bytes[40 + 100] = 1;  // expert
    // Low byte first: 300 is 0x012C, so 0x2C goes to offset 105 and 0x01 to offset 106.
    bytes[40 + 105] = static_cast<char>(300 & 0xFF);
    bytes[40 + 106] = static_cast<char>(300 >> 8);
    bytes[40 + 107] = 12;  // times on
    bytes[40 + 109] = 20;  // page length
    const UsersSysRead r = parse_users_sys(bytes);
    ASSERT_TRUE(r.record);
    // The full value is returned beside the record, because the record's own field is one byte and
    // holds at most 255. Code that needs the true level must take it from here.
    EXPECT_EQ(r.security, 300);
    EXPECT_EQ(r.record->byte(user_field::security_level), 255);
    // The blank after the eleven letters shows that the NULs of the fixed field became blanks in
    // the record.
    EXPECT_EQ(r.record->text(user_field::city).substr(0, 12), "SPRINGFIELD ");
    EXPECT_EQ(r.record->ch(user_field::expert), 'Y');
    EXPECT_EQ(r.record->word(user_field::times_on), 12);
    EXPECT_EQ(r.record->byte(user_field::page_length), 20);
    // One byte short of header plus record, so nothing is returned instead of a partly filled
    // record.
    EXPECT_FALSE(parse_users_sys(bytes.substr(0, 257)).record);
}

// Names match in any case, "#" and ";" start a comment, and blank lines are skipped but still
// counted for the line in an error.
TEST(HostDefaults, NamesValuesCommentsAndErrors) {
    const HostDefaultsRead ok = parse_host_defaults(
        "# the door's board\r\nboard_name = The Arena ; shown as @BOARDNAME@\n\n"
        "Caller_Log = none\nmulti_node = no\nkeyboard_timeout = 3\nevent = 04:30\n");
    ASSERT_TRUE(ok.defaults) << ok.error.what;
    EXPECT_EQ(ok.defaults->board_name, "The Arena");
    // The word none switches the log off and is stored as an empty name. It differs from leaving
    // the line out, which gives the default CALLER.LOG checked below.
    EXPECT_EQ(ok.defaults->caller_log, "");
    EXPECT_FALSE(ok.defaults->multi_node);
    EXPECT_EQ(ok.defaults->keyboard_timeout, 3);
    EXPECT_EQ(ok.defaults->event_time, "04:30");
    EXPECT_EQ(parse_host_defaults("").defaults->caller_log, "CALLER.LOG");
    EXPECT_TRUE(parse_host_defaults("").defaults->write_back);
    EXPECT_FALSE(parse_host_defaults("write_back = no\n").defaults->write_back);

    struct Case {
        const char* text;
        int line;
    } bad[] = {{"board_name\n", 1},
               {"\ncolour_of_sky = blue\n", 2},
               {"keyboard_timeout = x\n", 1},
               {"multi_node = maybe\n", 1},
               {"a=1\n", 1},
               {"event = 25:00\n", 1},
               {"event = +4:30\n", 1},
               {"event = 4 :30\n", 1},
               {"lastus_file =\n", 1},
               {"lastus_file = node/{nodes}/lastus.bbs\n", 1},
               {"lastus_file = node/{task/lastus.bbs\n", 1},
               {"write_back = never\n", 1},
               {"lastus_file = lastus.bbs\n\nwrite_back = no\n", 3}};
    for (const Case& c : bad) {
        const HostDefaultsRead r = parse_host_defaults(c.text);
        EXPECT_FALSE(r.defaults) << c.text;
        EXPECT_EQ(r.error.line, c.line) << c.text;
    }
}

// The defaults keep the placeholder as it was written, and with_node() fills it in later, when a
// node is given.
TEST(HostDefaults, TheUserRecordNamedForTheNode) {
    const HostDefaultsRead r =
        parse_host_defaults("lastus_file = /bbs/max/node/{task}/lastus.bbs # Maximus\n");
    ASSERT_TRUE(r.defaults) << r.error.what;
    EXPECT_EQ(r.defaults->lastus_file, "/bbs/max/node/{task}/lastus.bbs");
    // {task} becomes the node in lower-case hexadecimal with at least two digits: 10 gives 0a, and
    // 300 gives 12c, as 1 * 256 + 2 * 16 + 12 = 300. {node} is decimal. A path with no placeholder
    // comes back unchanged, while an unknown or unclosed one gives nullopt, so that no file is
    // looked for under a half-filled name; the match is case-sensitive.
    struct Case {
        const char* path;
        int node;
        std::optional<std::string> named;
    } cases[] = {
        {"node/{task}/lastus.bbs", 1, "node/01/lastus.bbs"},
        {"node/{task}/lastus.bbs", 10, "node/0a/lastus.bbs"},
        {"node/{task}/lastus.bbs", 300, "node/12c/lastus.bbs"},
        {"lastus{task}.bbs ({node})", 12, "lastus0c.bbs (12)"},
        {"LASTUSER.BBS", 3, "LASTUSER.BBS"},
        {"node/{Task}/lastus.bbs", 1, std::nullopt},
        {"node/{task", 1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(with_node(c.path, c.node), c.named) << c.path;
}

TEST(WriteBack, ModuserDatChangesOnlyTheMinutes) {
    EXPECT_EQ(moduser_dat(4), "\n\n\n\n\n\n\n\n4\n");
    EXPECT_EQ(moduser_dat(-3), "\n\n\n\n\n\n\n\n-3\n");
}

TEST(WriteBack, DoorSysLine42AndNothingElse) {
    const std::string lf = join(door_sys_lines(52));
    const std::string crlf = join(door_sys_lines(52), "\r\n");
    struct Case {
        std::string before;
        int net;
        std::optional<std::string> after;
    } cases[] = {
        {lf, 4, join(with_line(door_sys_lines(52), 42, "124"))},
        {crlf, -20, join(with_line(door_sys_lines(52), 42, "100"), "\r\n")},
        {crlf, -500, join(with_line(door_sys_lines(52), 42, "0"), "\r\n")},
        {join(with_line(door_sys_lines(52), 42, " 120  ")), 1,
         join(with_line(door_sys_lines(52), 42, "121"))},
        {join(door_sys_lines(31)), 4, std::nullopt},
        {join(with_line(door_sys_lines(52), 42, "")), 4, std::nullopt},
        // Line 42 as the reader takes it: a sign, a tab, padding after the number.
        {join(with_line(door_sys_lines(52), 42, "+120")), 1,
         join(with_line(door_sys_lines(52), 42, "121"))},
        {join(with_line(door_sys_lines(52), 42, "\t120\t")), 1,
         join(with_line(door_sys_lines(52), 42, "121"))},
        {join(with_line(door_sys_lines(52), 42, std::string("120 \0\x1a", 6)), "\r\n"), 1,
         join(with_line(door_sys_lines(52), 42, std::string("121\0\x1a", 5)), "\r\n")},
        // Never past what the reader takes back; a bank it refuses is left alone.
        {join(with_line(door_sys_lines(52), 42, "2147483640")), 10,
         join(with_line(door_sys_lines(52), 42, "2147483647"))},
        {join(with_line(door_sys_lines(52), 42, "9223372036854775807")), 1, std::nullopt},
        {join(with_line(door_sys_lines(52), 42, "-9223372036854775807")), -10, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> after = door_sys_with_bank(c.before, c.net);
        // Shows only the last 40 bytes of the file on a failure. A case shorter than that would
        // make the subtraction wrap and substr() throw.
        EXPECT_EQ(after, c.after) << c.before.substr(c.before.size() - 40);
        // The bank the reader saw is the bank written back, and the next call reads it.
        const DropFileRead was = parse_door_sys(c.before);
        // Without a bank in the first reading there is no sum to compare; those cases are settled
        // by the expected nullopt above.
        if (!was.caller || !was.caller->minute_bank) continue;
        ASSERT_TRUE(after);
        const DropFileRead again = parse_door_sys(*after);
        ASSERT_TRUE(again.caller) << again.error.line << " " << again.error.what;
        // The sum is made in long long because 2147483640 + 10 doesn't fit an int; it is cut to
        // 2147483647 only afterwards.
        EXPECT_EQ(again.caller->minute_bank,
                  std::clamp<long long>(static_cast<long long>(*was.caller->minute_bank) + c.net, 0,
                                        std::numeric_limits<int>::max()));
    }
}

// The result must fit an unsigned 16-bit field: 3 - 10 stops at 0, and 65530 + 10 stops at 65535
// where it would otherwise wrap to 4.
TEST(WriteBack, LastusMinutesStayInRange) {
    EXPECT_EQ(lastus_minutes(45, 4), 49);
    EXPECT_EQ(lastus_minutes(3, -10), 0);
    EXPECT_EQ(lastus_minutes(65530, 10), 65535);
}

}  // namespace
