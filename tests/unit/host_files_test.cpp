// The host's files on real files: PCBOARD.SYS byte for byte, the invalid-caller and fatal
// cases, PCBOARD.DAT by line number, user slots, the expiry rule, work names, the typed
// character filter, and DOS-style paths reaching lower-case names on disk.
#include "zorvane/lifecycle/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "files_fixture.h"
#include "zorvane/call/readbas.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/util/filenames.h"

namespace {

using namespace zorvane;
using files_testing::FilesTest;
namespace fs = std::filesystem;

// Code 26 as a one-character string: what a text field holds when PCBOARD.DAT ended before its
// line.
const std::string ctrl_z(1, '\x1a');

// A PCBOARD.SYS of a remote caller; the bytes nobody names hold a pattern, so that a rewrite
// that touched them would show.
PcboardSys remote_caller() {
    PcboardSys s;
    // The pattern runs from 0x80 to 0xFF over the 128 bytes, so no two bytes are alike and none is
    // a blank or zero. The fields are set after it and overwrite their own places.
    for (std::size_t i = 0; i < sizeof s.bytes; ++i)
        s.bytes[i] = static_cast<std::uint8_t>(0x80 + i);
    s.set_text(sys_field::display_switch, "-1");
    s.set_text(sys_field::printer_switch, " 0");
    s.set_text(sys_field::page_bell, "-1");
    s.set_text(sys_field::alarm_switch, " 0");
    s.set_text(sys_field::sysop_next, "X");
    s.set_text(sys_field::error_correction, "-1");
    s.set_text(sys_field::graphics, "Y");
    s.set_text(sys_field::port_speed, "19200");
    s.set_text(sys_field::connect_speed, "2400");
    // User numbers count from 1, so this caller owns the second record of the user file, at offset
    // 400. Tests that load a user record put a filler record in front for that reason.
    s.set_word(sys_field::user_number, 2);
    s.set_text(sys_field::first_name, "MARY");
    // 845 is 14 * 60 + 5, the same moment as the text "14:05" in the next field.
    s.set_word(sys_field::logon_minute, 845);
    s.set_text(sys_field::logon_time, "14:05");
    s.set_word(sys_field::time_allowed, 60);
    // Starting at zero makes both bytes of a negative credit differ after a rewrite.
    s.set_word(sys_field::credit, 0);
    s.set_text(sys_field::language, "FR");
    s.set_text(sys_field::full_name, "MARY JONES");
    s.set_word(sys_field::minutes_left, 60);
    return s;
}

// The length is passed explicitly because these records hold zero bytes, where a plain C-string
// conversion would stop.
std::string bytes_of(const std::uint8_t* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Builds a user record that can be told from its neighbours: the fill starts at n * 7 and wraps at
// 256, and the level is 10 * n. User 2 therefore has level 20 while in date and level 1 once
// expired, which is what the expiry and DOS path tests look for.
UserRecord user_numbered(int n) {
    UserRecord u;
    for (std::size_t i = 0; i < sizeof u.bytes; ++i)
        u.bytes[i] = static_cast<std::uint8_t>(n * 7 + i);
    u.set_text(Field{0, 25}, "USER " + std::to_string(n));
    u.set_byte(user_field::security_level, static_cast<std::uint8_t>(10 * n));
    u.set_byte(user_field::expired_level, 1);
    // Six zeros mean no expiry date, so a record is in date unless a test sets another one.
    u.set_text(user_field::expiry_date, "000000");
    u.set_byte(user_field::last_conference, 0);
    return u;
}

// Gives each test an empty directory with the global run state pointed at it. Tests write the
// host's files there, call the load and save functions, which work on the globals host, run and
// output, and compare the files byte for byte afterwards. Steps that must end the program go
// through fatal_log_of().
class HostFiles : public FilesTest {
protected:
    // The base set-up goes first, because the directory and path() are needed for every name set
    // here.
    void SetUp() override {
        FilesTest::SetUp();
        use_system_dir(dir_.string());
        savestr(run.caller_log_name, path("CALLER"));
    }
    // Environment variables belong to the process and would outlive the test: a leftover drive
    // mapping or CAPFILE would change the names a later test gets.
    void TearDown() override {
        unsetenv("CAPFILE");
        unsetenv("ZORDRIVE_C");
        readbas_close();
        FilesTest::TearDown();
    }
    // Sets the directory together with the two full paths derived from it. Changing run.system_dir
    // alone would leave PCBOARD.SYS and $DOOR.BAT pointing at the old place.
    void use_system_dir(const std::string& d) {
        run.system_dir = d;
        run.pcboard_sys_path = join_path(d, "PCBOARD.SYS");
        run.door_batch_path = join_path(d, "$DOOR.BAT");
    }
    // The name may contain a subdirectory, such as "small/PCBOARD.SYS". This does not change where
    // the loading code looks; use_system_dir() does that.
    void write_sys(const PcboardSys& s, const std::string& name = "PCBOARD.SYS") {
        write_file(name, bytes_of(s.bytes, sizeof s.bytes));
    }
    // PCBOARD.DAT of `count` lines: the given ones, " 0" elsewhere.
    void write_dat(const std::map<int, std::string>& lines, int count = 120,
                   const std::string& name = "PCBOARD.DAT") {
        std::string content;
        for (int n = 1; n <= count; ++n) {
            auto it = lines.find(n);
            content += (it != lines.end() ? it->second : std::string(" 0")) + "\r\n";
        }
        write_file(name, content);
    }
    void write_users(int count, const std::string& name = "USERS") {
        std::string content;
        for (int n = 1; n <= count; ++n) content += bytes_of(user_numbered(n).bytes, 400);
        write_file(name, content);
        savestr(host.board_setup.user_file, path(name));
    }
    // Runs a step that must take the fatal path; returns the error log it left.
    std::string fatal_log_of(void (*step)()) {
        // Without this, the log of an earlier step in the same test could satisfy the search for
        // the new message.
        fs::remove(path("$door.err"));
        // The step is a plain function pointer, so a lambda passed here cannot capture; what it
        // needs must come from the globals or be set inside it.
        const int code = testing_support::exit_code_of(step);
        // A negative code means that the step returned normally. The empty string then makes the
        // caller's search for its message fail too.
        if (code < 0) {
            ADD_FAILURE() << "no fatal exit";
            return {};
        }
        // A wrong exit code is reported without ending the helper, so the caller still gets the
        // log to look at.
        EXPECT_EQ(code, 99);
        return read_file("$door.err");
    }
};

// --- PCBOARD.SYS ---------------------------------------------------------------------------

TEST_F(HostFiles, ReturnedCallerGetsPcboardSysBackIdenticalButForTheChangedFields) {
    const PcboardSys original = remote_caller();
    write_sys(original);
    // A mode unlike the 0644 usual for a new file, so a rewrite through a new file that did not
    // carry the mode over would show below.
    chmod(path("PCBOARD.SYS").c_str(), 0640);
    const int entries = entry_count();
    load_pcboard_sys();
    // Words are stored low byte first. Credit goes from 0 to -3, that is FD FF, and changes bytes
    // 78 and 79; the minutes go from 60 to 57 and change only the low byte, 109.
    host.pcboard_sys_image.set_word(sys_field::credit, -3);
    host.pcboard_sys_image.set_word(sys_field::minutes_left, 57);
    save_pcboard_sys();

    const std::string after = read_file("PCBOARD.SYS");
    // The loop below indexes 128 bytes, so a shorter file has to end the test here.
    ASSERT_EQ(after.size(), 128u);
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < 128; ++i)
        if (static_cast<std::uint8_t>(after[i]) != original.bytes[i]) changed.push_back(i);
    EXPECT_EQ(changed, (std::vector<std::size_t>{78, 79, 109}));
    struct stat st {};
    stat(path("PCBOARD.SYS").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entry_count(), entries);  // no temporary left behind
}

// Synchronet, WWIV and Icy Board write 144 or 148 bytes: what follows the 128 comes back as it
// was (it used to be cut off). A file of 128 bytes read after one of them comes back as 128.
TEST_F(HostFiles, BytesPast128OfAHostsPcboardSysComeBackUnchanged) {
    for (std::size_t size : {144u, 148u, 128u}) {
        const PcboardSys original = remote_caller();
        std::string tail;
        // The values run from 128 at offset 128 up to 185 at offset 147, so none is a blank or
        // zero and a tail that was blanked or padded would differ.
        for (std::size_t i = 128; i < size; ++i) tail += static_cast<char>(i * 3);
        write_file("PCBOARD.SYS", bytes_of(original.bytes, 128) + tail);
        load_pcboard_sys();
        host.pcboard_sys_image.set_word(sys_field::credit, 7);
        save_pcboard_sys();
        const std::string after = read_file("PCBOARD.SYS");
        ASSERT_EQ(after.size(), size);
        EXPECT_EQ(after.substr(128), tail);
        EXPECT_EQ(static_cast<std::uint8_t>(after[78]), 7);
        // Blanking also rewrites the file, and it must stop at byte 128. For the 128-byte size
        // substr(128) starts exactly at the end and gives an empty string, equal to the empty
        // tail.
        blank_pcboard_sys();
        EXPECT_EQ(read_file("PCBOARD.SYS").substr(128), tail);
    }
}

TEST_F(HostFiles, LoadDerivesTheCallValues) {
    // Each row sets the connect speed and the graphics letter, then lists what must follow from
    // them: "Local" makes a local login, Y turns graphics on, 7 means seven bits, and N means
    // neither. The first speed ends in a blank that must be gone from the baud text.
    struct Case {
        const char* connect;
        char graphics;
        bool local_login, graphics_mode, seven_bit;
        const char* baud;
    };
    const Case cases[] = {
        {"2400 ", 'Y', false, true, false, "2400"},
        {"Local", 'N', true, false, false, "Local"},
        {"14400", '7', false, false, true, "14400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        PcboardSys s = remote_caller();
        s.set_text(sys_field::connect_speed, c.connect);
        s.set_byte(sys_field::graphics, static_cast<std::uint8_t>(c.graphics));
        write_sys(s);
        // load_board_setup() ends the program when there is no PCBOARD.DAT, so a minimal one is
        // needed even though this test is about PCBOARD.SYS.
        write_dat({{1, "Board configuration 14.0"}});
        load_pcboard_sys();
        load_board_setup();
        EXPECT_EQ(output.local_login, c.local_login);
        EXPECT_EQ(output.graphics_mode, c.graphics_mode);
        EXPECT_EQ(host.seven_bit, c.seven_bit);
        EXPECT_EQ(host.baud_text, c.baud);
        EXPECT_EQ(host.first_name, "MARY");
        EXPECT_EQ(host.language, "FR");
    }
}

TEST_F(HostFiles, InvalidCallerIsFatalAndDeletesTheDoorBatchInModesDashNR) {
    // The first two rows fail on the number, the others on a name that starts with a blank or a
    // control code or is empty. Text where the number belongs is read low byte first: "-1" is 2D
    // 31, so 0x312D or 12,589, and two blanks give 0x2020 or 8,224.
    struct Case {
        const char* user_bytes;  // two bytes
        const char* name;
        char mode;
        bool batch_deleted;
        const char* shown_number;
    };
    const Case cases[] = {
        {"-1", "MARY JONES", '-', true, "U=12,589"}, {"  ", "MARY JONES", 'N', true, "U=8,224"},
        {"\x02\x00", " MARY", 'R', true, "U=2"},     {"\x02\x00", "\x01MARY", 'X', false, "U=2"},
        {"\x02\x00", "", '-', true, "U=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown_number + std::string(" mode ") + c.mode);
        write_file("CALLER", "");
        // Written afresh for each case, because a case before it may have deleted the batch file.
        write_file("$DOOR.BAT", "kairon\r\n");
        PcboardSys s = remote_caller();
        // Copied as two raw bytes, since "\x02\x00" contains a zero that would end it as text.
        std::copy_n(c.user_bytes, 2, s.bytes + sys_field::user_number.offset);
        s.set_text(sys_field::full_name, c.name);
        write_sys(s);
        run.mode_letter = c.mode;
        const std::string log = fatal_log_of(load_pcboard_sys);
        EXPECT_NE(log.find("Not Logged In or Invalid User Number in PCBOARD.SYS! " +
                           std::string(c.shown_number)),
                  std::string::npos)
            << log;
        // Modes -, N and R delete the batch file; the X row shows that it is left alone in another
        // mode.
        EXPECT_EQ(exists("$DOOR.BAT"), !c.batch_deleted);
    }
}

TEST_F(HostFiles, MissingShortOrEmptyPcboardSysIsFatal) {
    // Nothing has been written yet, so this first call meets a missing file.
    const std::string missing = fatal_log_of(load_pcboard_sys);
    EXPECT_NE(missing.find("[9,999] Can't open:"), std::string::npos) << missing << dev.console_out;
    // 127 bytes is the longest file that is still too short. It must count as a failed read and
    // not as a record of blanks.
    for (const std::string& content : {std::string(), std::string(127, ' ')}) {
        write_file("CALLER", "");
        write_file("PCBOARD.SYS", content);
        EXPECT_NE(fatal_log_of(load_pcboard_sys).find("READ FAILURE"), std::string::npos);
    }
}

TEST_F(HostFiles, BlankPcboardSysKeepsTheSwitchesAndBlanksTheRest) {
    write_sys(remote_caller());
    load_pcboard_sys();
    blank_pcboard_sys();
    const std::string after = read_file("PCBOARD.SYS");
    // Four switches of two characters each and the one-character sysop flag make up the nine bytes
    // kept.
    EXPECT_EQ(after.substr(0, 9), "-1 0-1 0X");
    // The other 119 of the 128 bytes become blanks, including the pattern bytes that belong to no
    // named field.
    EXPECT_EQ(after.substr(9), std::string(119, ' '));
}

TEST_F(HostFiles, PcboardSysThatCannotBeCreatedIsFatal112) {
    write_sys(remote_caller());
    load_pcboard_sys();
    // Moved only after the load, so that the load succeeds and the save alone meets the missing
    // directory. The save must fail there and not create it.
    use_system_dir(path("gone"));
    EXPECT_NE(fatal_log_of(save_pcboard_sys).find("[112] Can't open:"), std::string::npos);
    EXPECT_FALSE(exists("gone"));
}

// A full disk while PCBOARD.SYS is rewritten: fatal, and the host keeps the old file.
using HostFilesOnSmallDisk = files_testing::WithSmallDisk<HostFiles>;

TEST_F(HostFilesOnSmallDisk, FullDiskKeepsTheOldPcboardSys) {
    // The directory has to be switched before the load, since both the load and the save take
    // their path from run.
    use_system_dir(path("small"));
    const PcboardSys original = remote_caller();
    write_sys(original, "small/PCBOARD.SYS");  // its one page fills the disk
    load_pcboard_sys();
    host.pcboard_sys_image.set_word(sys_field::credit, 5);
    EXPECT_NE(fatal_log_of(save_pcboard_sys)
                  .find("WRITE FAILURE, FN=" + path("small/PCBOARD.SYS") +
                        " AX=0 CX=128 (No space left on device)"),
              std::string::npos);
    EXPECT_EQ(read_file("small/PCBOARD.SYS"), bytes_of(original.bytes, 128));
    // One entry means that the failed save left no partial copy beside the old file. The
    // default-constructed iterator marks the end of the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "small"), {}), 1);
}

// --- PCBOARD.DAT ---------------------------------------------------------------------------

TEST_F(HostFiles, BoardSetupTakesEveryLineItReadsByNumber) {
    write_sys(remote_caller());
    load_pcboard_sys();
    // Each entry sits at its own line number and the lines between hold " 0". A reader that
    // slipped by one line would pick up filler or a neighbour's value, and a check below would
    // fail.
    write_dat({{1, "Board configuration 14.0"},
               {2, "Sam Sysop"},
               {5, "-1"},
               {29, "/bbs/USERS"},
               {30, "/bbs/CALLER"},
               {33, "/bbs/FSEC"},
               {41, "/bbs/NODES"},
               {47, "/bbs/LOGOFF"},
               {52, "COM2"},
               {56, "ATH1M0"},
               {57, "Y"},
               {61, "-1"},
               {71, "-1"},
               {78, "-1"},
               {81, "-1"},
               {82, "-1"},
               {89, "7"},
               {90, "-1"},
               {91, "3"},
               {93, "30"},
               {94, "Hostsim Test Board"},
               {96, ".ZIP"},
               {97, "macro one"},
               {106, "macro ten"},
               {107, "-1"},
               {110, "37"},
               {111, "1"},
               {112, "-1"},
               {113, "12:30 # the nightly event"},
               {114, "5 # margin"},
               {116, "-1"},
               {119, "1"}});
    load_board_setup();
    const BoardSetup& b = host.board_setup;
    EXPECT_EQ(b.version, "Board configuration 14.0");
    EXPECT_EQ(b.sysop_name.view(), "Sam Sysop");
    EXPECT_TRUE(b.local_graphics);
    EXPECT_EQ(b.user_file.view(), "/bbs/USERS");
    EXPECT_EQ(b.caller_log.view(), "/bbs/CALLER");
    EXPECT_EQ(run.caller_log_name.view(), "/bbs/CALLER3");  // multi-node: node appended
    EXPECT_EQ(b.security_list.view(), "/bbs/FSEC");
    EXPECT_EQ(b.node_status_file.view(), "/bbs/NODES");
    EXPECT_EQ(b.logoff_display.view(), "/bbs/LOGOFF");
    EXPECT_EQ(b.serial_port, "COM2");
    // Taken from the fourth character of "COM2".
    EXPECT_EQ(b.port_number, 2);
    EXPECT_EQ(b.off_hook_command.view(), "ATH1M0");
    EXPECT_TRUE(b.cts_ignored);
    EXPECT_TRUE(b.off_hook_after);
    EXPECT_TRUE(b.allow_all_chars);
    EXPECT_TRUE(b.sysop_next_at_logoff);
    EXPECT_TRUE(b.expiry_enforced);
    EXPECT_TRUE(b.escape_option);
    EXPECT_EQ(b.keyboard_timeout, 7);
    EXPECT_TRUE(b.multi_node);
    EXPECT_EQ(b.node_id.view(), "3");
    EXPECT_EQ(b.node_chat_timing, 30);
    EXPECT_EQ(b.board_name.view(), "Hostsim Test Board");
    EXPECT_EQ(b.archive_extension, ".ZIP");
    EXPECT_EQ(b.sysop_macros[0].view(), "macro one");
    EXPECT_EQ(b.sysop_macros[1].view(), " 0");
    EXPECT_EQ(b.sysop_macros[9].view(), "macro ten");
    EXPECT_EQ(output.named_colours[0], "0;1;37");
    EXPECT_NE(dev.console_out.find("\x1b[0;1;37m"), std::string::npos);
    EXPECT_TRUE(b.event_active);
    // Compares only the start, because the line carries a comment and the field holds no more than
    // seven characters.
    EXPECT_TRUE(b.event_time.starts_with("12:30"));
    EXPECT_EQ(b.event_margin, 0);  // a comment after a number makes it 0
    EXPECT_TRUE(b.event_no_shortening);
    EXPECT_EQ(b.printer_number, 1);
    EXPECT_EQ(host.highest_conference, 0);
    EXPECT_EQ(dev.console_out.find("Warning"), std::string::npos);
    EXPECT_EQ(readbas.buffer, nullptr);  // the file is closed
}

// The capacities of the text lines are characters: a value of exactly that length is kept
// whole, a longer one is cut there.
TEST_F(HostFiles, TextLinesKeepTheirFullCapacity) {
    write_sys(remote_caller());
    load_pcboard_sys();
    // 300 characters against a capacity of 254. The other values are each one character too long,
    // for example "37;44;1;5;7" with 11 characters where 10 are kept.
    const std::string port(300, 'C');
    write_dat({{1, "Board configuration 14.0"},
               {52, port},
               {96, ".ZIPX"},
               {110, "37;44;1;5;7"},
               {111, "0;1;5"},
               {113, "12:30:45"}});
    load_board_setup();
    const BoardSetup& b = host.board_setup;
    EXPECT_EQ(b.serial_port, port.substr(0, 254));
    EXPECT_EQ(b.archive_extension, ".ZIP");
    EXPECT_EQ(b.default_colour, "37;44;1;5;");
    EXPECT_EQ(b.default_intensity, "0;1;");
    EXPECT_EQ(b.event_time, "12:30:4");
}

TEST_F(HostFiles, VersionWarningOnlyForAnotherVersion) {
    write_sys(remote_caller());
    load_pcboard_sys();
    // Text after a 14.x version does not matter, but the words before it do: "Board 14" counts as
    // another version, and so does an empty line.
    const std::pair<std::string, bool> cases[] = {
        {"Board configuration 14.5 # tested", false},
        {"Board configuration 15.0", true},
        {"Board 14", true},
        {"", true},
    };
    for (const auto& [version, warned] : cases) {
        SCOPED_TRACE(version);
        // The console text accumulates over the rounds, so a warning from one version would
        // otherwise be found again for the next.
        dev.console_out.clear();
        write_dat({{1, version}});
        load_board_setup();
        EXPECT_EQ(dev.console_out.find("Warning: not tested with this version of PCBoard!") !=
                      std::string::npos,
                  warned);
    }
}

TEST_F(HostFiles, ShortPcboardDatReadsCtrlZForEveryMissingLine) {
    write_sys(remote_caller());
    load_pcboard_sys();
    write_dat({{1, "Board configuration 14.0"}, {2, "Sam Sysop"}}, 3);
    load_board_setup();
    const BoardSetup& b = host.board_setup;
    EXPECT_EQ(b.sysop_name.view(), "Sam Sysop");
    EXPECT_EQ(b.user_file.view(), ctrl_z);
    EXPECT_EQ(b.port_number, 0);
    EXPECT_FALSE(b.multi_node);
    EXPECT_FALSE(b.event_active);
    EXPECT_EQ(b.keyboard_timeout, 0);
    EXPECT_EQ(b.printer_number, 0);
    EXPECT_EQ(output.named_colours[0], ctrl_z + ";" + ctrl_z);
}

TEST_F(HostFiles, PortLineFourthCharacterIsThePort) {
    write_sys(remote_caller());
    load_pcboard_sys();
    // Neither the case of the letters nor a comment after the digit matters. "NONE" has an E in
    // fourth place and "COM" has no fourth character, so both mean no port.
    const std::pair<std::string, int> cases[] = {{"COM1", 1}, {"COM2", 2}, {"com4 # modem", 4},
                                                 {"NONE", 0}, {"COM", 0},  {"", 0}};
    for (const auto& [line, port] : cases) {
        write_dat({{1, "Board configuration 14.0"}, {52, line}});
        load_board_setup();
        EXPECT_EQ(host.board_setup.port_number, port) << line;
    }
}

TEST_F(HostFiles, MissingPcboardDatIsFatal108) {
    write_sys(remote_caller());
    load_pcboard_sys();
    EXPECT_NE(fatal_log_of(load_board_setup).find("[108] Can't open:"), std::string::npos);
}

// The message names the file as the sysop wrote its directory, with the system's reason.
TEST_F(HostFiles, MissingFilesAreNamedAsReallyTried) {
    // Two missing levels, so the directory itself is absent and not just the file.
    use_system_dir(path("nu/nonexistent"));
    EXPECT_NE(fatal_log_of(load_pcboard_sys)
                  .find("[9,999] Can't open: " + path("nu/nonexistent/PCBOARD.SYS") +
                        " (No such file or directory)\r\n"),
              std::string::npos);
    // This directory exists but holds no PCBOARD.DAT, so only the file is missing now. The line
    // end in the expected text proves that nothing follows the system's reason.
    use_system_dir(dir_.string());
    EXPECT_NE(
        fatal_log_of(load_board_setup)
            .find("[108] Can't open: " + path("PCBOARD.DAT") + " (No such file or directory)\r\n"),
        std::string::npos);
}

// --- the user file -------------------------------------------------------------------------

TEST_F(HostFiles, UserSlotsReadAndWriteOneRecordEach) {
    write_users(3);
    UserRecord u;
    // Slot 2 is bytes 400 to 799. Reading must fill the whole record, and writing it back must
    // leave the 400 bytes on either side alone.
    read_user_slot(2, u);
    EXPECT_EQ(bytes_of(u.bytes, 400), bytes_of(user_numbered(2).bytes, 400));
    u.set_word(user_field::minutes_today, 99);
    write_user_slot(2, u);
    const std::string file = read_file("USERS");
    ASSERT_EQ(file.size(), 1200u);
    EXPECT_EQ(file.substr(0, 400), bytes_of(user_numbered(1).bytes, 400));
    EXPECT_EQ(file.substr(400, 400), bytes_of(u.bytes, 400));
    EXPECT_EQ(file.substr(800), bytes_of(user_numbered(3).bytes, 400));
}

TEST_F(HostFiles, UserFileFailuresAreFatal) {
    struct Case {
        void (*step)();
        const char* message;
    };
    // The file has three records, 1,200 bytes. Slot 4 starts exactly at the end, so the position
    // is accepted and the read fails; slot 5 starts at 1,600 and is refused as beyond the end, as
    // is slot 0, which would lie before the start.
    const Case cases[] = {
        {[] {
             UserRecord u;
             read_user_slot(4, u);  // the record just past the end
         },
         "READ FAILURE"},
        {[] {
             UserRecord u;
             read_user_slot(5, u);
         },
         "ATTEMPTED READ BEYOND EOF"},
        {[] { write_user_slot(5, UserRecord{}); }, "ATTEMPTED WRITE BEYOND EOF"},
        {[] {
             UserRecord u;
             read_user_slot(0, u);
         },
         "ATTEMPTED READ BEYOND EOF"},
        {[] {
             savestr(host.board_setup.user_file, "MISSING");
             UserRecord u;
             read_user_slot(1, u);
         },
         "[9,999] Can't open:"},
        {[] {
             savestr(host.board_setup.user_file, "MISSING");
             write_user_slot(1, UserRecord{});
         },
         "[9,998] Can't open:"},
        {[] {
             savestr(host.board_setup.user_file, "\x1a");  // PCBOARD.DAT without line 29
             UserRecord u;
             read_user_slot(1, u);
         },
         "[9,999] Can't open: no file is named on line 29 of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        write_file("CALLER", "");
        // Also points the board setup back at USERS, so a case that names another file does not
        // affect the next one.
        write_users(3);
        EXPECT_NE(fatal_log_of(c.step).find(c.message), std::string::npos);
    }
}

// A file that is not whole 400-byte records is not a user file: refused before a record is
// read, and never written.
TEST_F(HostFiles, UserFileOfTheWrongLengthIsRefusedAndUntouched) {
    // Set directly in the image, because this test loads no PCBOARD.SYS and load_user_record()
    // takes its slot from here.
    host.pcboard_sys_image.set_word(sys_field::user_number, 1);
    // The smallest and the largest remainder a length can have over whole records: 1,201 and 1,599
    // bytes.
    for (const std::size_t extra : {std::size_t{1}, std::size_t{399}}) {
        SCOPED_TRACE(extra);
        write_users(3);
        write_file("USERS", read_file("USERS") + std::string(extra, 'x'));
        const std::string before = read_file("USERS");
        EXPECT_NE(
            fatal_log_of(load_user_record)
                .find("Error: Not a user file: " + path("USERS") + " is " +
                      (extra == 1 ? "1,201" : "1,599") + " bytes, not whole 400-byte records\r\n"),
            std::string::npos);
        EXPECT_EQ(read_file("USERS"), before);
    }
    // The same steps with exactly 1,200 bytes must load, which shows that the length alone caused
    // the refusals.
    write_users(3);
    load_user_record();
    EXPECT_EQ(bytes_of(host.user_record.bytes, 400), bytes_of(user_numbered(1).bytes, 400));
}

// What is written back at the end is checked before the caller is let in.
TEST_F(HostFiles, WriteBackThatCanHappenLeavesNothingBehind) {
    write_sys(remote_caller());
    write_users(3);
    const int entries = entry_count();
    // The argument tells whether the run is local. With false both files are checked, and the
    // check must return without leaving a trial file in the directory.
    check_write_back_possible(false);
    EXPECT_EQ(entry_count(), entries);
    chmod(path("PCBOARD.SYS").c_str(), 0444);  // read-only, even to root
    EXPECT_NE(fatal_log_of([] {
                  check_write_back_possible(false);
              }).find("[112] Can't open: " + path("PCBOARD.SYS") + " (Permission denied)"),
              std::string::npos);
    // PCBOARD.SYS is still read-only here; the test passes because this call returns and does not
    // take the fatal exit.
    check_write_back_possible(true);  // a LOCAL run does not write PCBOARD.SYS
}

using HostFilesReadOnly = files_testing::WithReadOnlyView<HostFiles>;

TEST_F(HostFilesReadOnly, WriteBackOnAReadOnlyFileSystemIsRefusedAtOnce) {
    // The files are made through the writable view and then named through the read-only one, so
    // they exist and can be read, and only writing fails.
    write_sys(remote_caller(), "rw/PCBOARD.SYS");
    write_users(3, "rw/USERS");
    savestr(host.board_setup.user_file, path("ro/USERS"));
    use_system_dir(path("ro"));
    struct Case {
        void (*step)();
        std::string text;
    } cases[] = {
        {[] { check_write_back_possible(false); },
         "[112] Can't open: " + path("ro/PCBOARD.SYS") + " (Read-only file system)"},
        {[] { check_write_back_possible(true); },
         "[9,998] Can't open: " + path("ro/USERS") + " (Read-only file system)"},
    };
    for (const Case& c : cases) {
        // dev.now is the simulated clock in milliseconds, so the limit is on pauses the code asks
        // for and not on how fast the test runs.
        const std::int64_t before = dev.now;
        EXPECT_NE(fatal_log_of(c.step).find(c.text), std::string::npos) << c.text;
        EXPECT_LT(dev.now - before, 15000 + 1000);  // no retries with their pauses
    }
}

TEST_F(HostFiles, ExpiredCallersGetTheExpiredLevel) {
    struct Case {
        bool enforced;
        const char* expiry;
        int level;
    };
    // Today is "260115"; dates are compared with their century (below 80: 20YY).
    testing_support::FakeClock later(2026, 1, 15);
    // The day of expiry itself still counts as in date. Plain text comparison would get "991231"
    // wrong, as it sorts after "260115" though it means 1999. Without enforcement an expired date
    // changes nothing and level 20 stays.
    const Case cases[] = {
        {true, "260116", 20},  {true, "260115", 20},
        {true, "260114", 1},   {true, "991231", 1},  // 1999 lies before 2026
        {true, "091231", 1},                         // so does 2009, although it begins with 0
        {true, "000000", 20},                        // no expiry date
        {true, "      ", 20},                        // none either
        {false, "260114", 20},
    };
    write_sys(remote_caller());
    load_pcboard_sys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiry);
        UserRecord u = user_numbered(2);
        u.set_text(user_field::expiry_date, c.expiry);
        // User 1 is only filler that puts the changed record at slot 2, the caller's number.
        write_file("USERS", bytes_of(user_numbered(1).bytes, 400) + bytes_of(u.bytes, 400));
        savestr(host.board_setup.user_file, path("USERS"));
        host.board_setup.expiry_enforced = c.enforced;
        load_user_record();
        EXPECT_EQ(host.security_level, c.level);
    }
}

TEST_F(HostFiles, LoadUserRecordTakesConferenceZeroAndTheNameFromPcboardSys) {
    write_sys(remote_caller());
    load_pcboard_sys();
    // Pairs of the last conference as a byte and as a word. Whatever the record remembers, the
    // caller must start in conference 0.
    for (const auto& [byte, word] : {std::pair<int, int>{3, 0}, {255, 7}, {0, 0}}) {
        UserRecord u = user_numbered(2);
        u.set_byte(user_field::last_conference, static_cast<std::uint8_t>(byte));
        u.set_word(user_field::last_conference_word, static_cast<std::int16_t>(word));
        write_file("USERS", bytes_of(user_numbered(1).bytes, 400) + bytes_of(u.bytes, 400));
        savestr(host.board_setup.user_file, path("USERS"));
        load_user_record();
        EXPECT_EQ(host.current_conference, 0);
        EXPECT_EQ(host.full_name, "MARY JONES");  // the user record says "USER 2"
    }
    host.user_record.set_word(user_field::minutes_today, 42);
    // Saves the record loaded in the last round, with the new minutes, to slot 2, which starts at
    // offset 400.
    save_user_record();
    EXPECT_EQ(read_file("USERS").substr(400), bytes_of(host.user_record.bytes, 400));
}

// --- DOS paths -----------------------------------------------------------------------------

TEST_F(HostFiles, DosPathsReachLowerCaseNamesThroughTheDriveMapping) {
    // Maps drive C: to the test directory, so "C:\PCB" has to be found as the lower-case "pcb"
    // made below.
    setenv("ZORDRIVE_C", dir_.c_str(), 1);
    fs::create_directory(dir_ / "pcb");
    write_sys(remote_caller(), "pcb/pcboard.sys");
    write_dat({{1, "Board configuration 14.0"}, {29, "C:\\PCB\\USERS"}, {30, "c:\\pcb\\caller"}},
              120, "pcb/pcboard.dat");
    write_users(2, "pcb/users");
    use_system_dir("C:\\PCB");
    load_pcboard_sys();
    load_board_setup();
    load_user_record();
    // Level 20 belongs to user 2, so the right record was read through the DOS name.
    EXPECT_EQ(host.security_level, 20);
    host.user_record.set_word(user_field::minutes_today, 7);
    host.pcboard_sys_image.set_word(sys_field::credit, 3);
    save_user_record();
    save_pcboard_sys();
    EXPECT_EQ(read_file("pcb/users").substr(400), bytes_of(host.user_record.bytes, 400));
    EXPECT_EQ(read_file("pcb/pcboard.sys"), bytes_of(host.pcboard_sys_image.bytes, 128));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "pcb")) names.push_back(e.path().filename());
    // The order in which a directory is listed is not defined, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    // Saving under the upper-case DOS names must update the existing files; a second "PCBOARD.SYS"
    // or "USERS" beside them would show up here.
    EXPECT_EQ(names, (std::vector<std::string>{"pcboard.dat", "pcboard.sys", "users"}));
}

// --- work names and typed characters -------------------------------------------------------

TEST_F(HostFiles, WorkNamesAndTheTraceFile) {
    host.user_record.set_byte(user_field::work_number, 7);
    // Lower case on purpose: the names built from it must come out in upper case.
    host.board_setup.archive_extension = ".zi";
    build_work_names();
    EXPECT_EQ(host.scratch_name, "7.ZI");
    EXPECT_EQ(host.scratch_path, "\\7.ZI");
    EXPECT_EQ(host.mail_name, "7.ZI");
    EXPECT_EQ(host.text_name, "7.TXT");
    EXPECT_EQ(host.text_path, "\\7.TXT");
    EXPECT_EQ(host.result_file, "\\$DOOR.RES");
    EXPECT_EQ(host.trace_file_name, "DEBUG.OUT");
    host.board_setup.multi_node = true;
    savestr(host.board_setup.node_id, "3");
    // The names are computed only when this is called, so it has to run again after each change of
    // node or environment.
    build_work_names();
    EXPECT_EQ(host.trace_file_name, "DEBUG3.OUT");
    // 99 characters, far beyond a DOS name. CAPFILE also wins over the node name, as node 3 is
    // still set.
    const std::string long_capfile = "/var/log/" + std::string(80, 'x') + "/trace.out";
    setenv("CAPFILE", long_capfile.c_str(), 1);
    build_work_names();
    EXPECT_EQ(host.trace_file_name, long_capfile);  // a path is never cut
}

TEST_F(HostFiles, FilterRefusesControlAndHighCodesUnlessAllAreAllowed) {
    std::string passed;
    for (int c = 0; c < 256; ++c) {
        std::uint8_t ch = static_cast<std::uint8_t>(c);
        filter_input_char(ch);
        // A refused character is set to 0 in place. Code 0 itself therefore looks like a refusal
        // and is not in the list.
        if (ch != 0) passed += std::to_string(c) + " ";
    }
    // Of the codes below 32 only these pass, so line feed (10) and Ctrl-Z (26) are refused. Above
    // 127 only the two ranges added below pass, which leaves out 128 to 168, 224 to 246 and 251 to
    // 255.
    std::string want = "8 9 13 27 28 29 31 ";
    for (int c = 32; c <= 127; ++c) want += std::to_string(c) + " ";
    for (int c = 169; c <= 223; ++c) want += std::to_string(c) + " ";
    for (int c = 247; c <= 250; ++c) want += std::to_string(c) + " ";
    EXPECT_EQ(passed, want);
    host.board_setup.allow_all_chars = true;
    // One control code and one high code, both refused in the loop above, must now come through
    // unchanged.
    for (std::uint8_t c : {std::uint8_t{1}, std::uint8_t{225}}) {
        std::uint8_t ch = c;
        filter_input_char(ch);
        EXPECT_EQ(ch, c);
    }
}

}  // namespace
