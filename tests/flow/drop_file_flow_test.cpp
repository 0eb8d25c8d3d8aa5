// Whole calls in drop-file mode, in-process: the door linked to one of today's hosts by its
// drop file (host_link), a game won and a game lost, and what went back to the host the way
// it reads it (host_write_back), byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flow/call_fixture.h"

namespace {

using namespace flow_testing;
namespace fs = std::filesystem;

// The lines of a file, each followed by `end`.
std::string lines(const std::vector<std::string>& items, const char* end) {
    std::string out;
    for (const std::string& item : items) out += item + end;
    return out;
}

// Synchronet's DOOR32.SYS for Mary Jones on node 3, 45 minutes left, on a pty (comm type 0).
std::string door32_sys() {
    return lines({"0", "0", "38400", "Synchronet BBS for Linux  Version 3.22a", "5", "Mary Jones",
                  "Mary", "50", "45", "1", "3"},
                 "\n");
}

// The first `count` lines of the GAP DOOR.SYS, the minute bank on line 42.
std::string door_sys(std::size_t count, int bank, const char* end) {
    // clang-format off
    std::vector<std::string> items = {
        "COM1:", "38400", "8", "3", "38400", "Y", "Y", "Y", "Y", "Mary Jones", "Springfield, IL",
        "555-123-4567", "555-765-4321", "SECRET", "50", "12", "03/01/26", "2700", "45", "GR", "23",
        "N", "ABC", "0", "12/31/26", "5", "Z", "3", "4", "0", "9999", "01/01/70", "/sbbs/node3/",
        "/sbbs/data/", "The Sysop", "Mary", "00:00", "Y", "N", "Y", "7", std::to_string(bank),
        "03/01/26", "14:05", "13:00", "999", "0", "100", "200", "a comment  ", "0", "17"};
    // clang-format on
    items.resize(count);
    return lines(items, end);
}

// A Maximus user record (468 bytes) with the minutes left at offset 110.
std::string lastus(std::uint16_t minutes) {
    std::string record(468, '\0');
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(i * 7 + 3);
    record[110] = static_cast<char>(minutes & 0xFF);
    record[111] = static_cast<char>(minutes >> 8);
    return record;
}

class DropFileCall : public CallFlow {
protected:
    // To the menu, the 3-number guess won (+5 minutes), the 9-number guess lost (a letter is
    // never the secret: -60 seconds), and back to the host: 4 minutes net.
    void play_won_and_lost() { dev.caller_types("\r1" + first_guess3_secret() + "\r\r2X\r\rQ"); }
    std::string node_file(std::string_view name) const {
        return read_file(std::string(node_dir) + "/" + std::string(name));
    }
    bool node_has(std::string_view name) const { return fs::exists(dir_ / node_dir / name); }
};

TEST_F(DropFileCall, Door32SysGetsTheNetMinutesInModuserDat) {
    const std::string drop = make_drop_board("DOOR32.SYS", door32_sys());
    play_won_and_lost();
    EXPECT_EQ(run_door_on(drop), 0);
    EXPECT_NE(dev.line_out.find("You get a 5 minute bonus!"), std::string::npos);
    EXPECT_NE(dev.line_out.find("WRONG! You loose 60 seconds!"), std::string::npos);
    EXPECT_EQ(node_file("MODUSER.DAT"), "\n\n\n\n\n\n\n\n4\n");
    EXPECT_EQ(node_file("DOOR32.SYS"), door32_sys());  // the host's own file is left alone
    const std::string log = read_file("CALLER.LOG");
    EXPECT_NE(log.find("Kairon v1.50 Entered at"), std::string::npos) << log;
    EXPECT_NE(log.find("Kairon v1.50 Closed at"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(path("$door.err")));
}

// The minute bank on line 42 moves by the net, never below 0; every other byte stays.
TEST_F(DropFileCall, DoorSys52LinesGetsTheNetOnLine42Only) {
    struct Case {
        int bank;
        const char* end;
        bool won_and_lost;  // else only the lost game: -1
        int bank_after;
    } cases[] = {
        {120, "\r\n", true, 124},
        {120, "\n", true, 124},
        {0, "\r\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bank) + (c.end[0] == '\r' ? " CR LF" : " LF"));
        const std::string drop = make_drop_board("DOOR.SYS", door_sys(52, c.bank, c.end));
        if (c.won_and_lost)
            play_won_and_lost();
        else
            dev.caller_types("\r2X\r\rQ");
        EXPECT_EQ(run_door_on(drop), 0);
        EXPECT_EQ(node_file("DOOR.SYS"), door_sys(52, c.bank_after, c.end));
        EXPECT_FALSE(node_has("MODUSER.DAT"));
        EXPECT_FALSE(fs::exists(path("$door.err")));
        TearDown();
        SetUp();
    }
}

// Maximus: the 31-line Door.Sys is left alone; the minutes left in lastus<task>.bbs change
// in place, every other byte as it was.
TEST_F(DropFileCall, DoorSys31LinesChangesTheMinutesOfLastusInPlace) {
    make_drop_board("Door.Sys", door_sys(31, 0, "\r\n"));
    std::ofstream(dir_ / node_dir / "lastus03.bbs", std::ios::binary) << lastus(45);
    play_won_and_lost();
    EXPECT_EQ(run_door_on((dir_ / node_dir).string()), 0);  // the directory, as Maximus may
    EXPECT_EQ(node_file("lastus03.bbs"), lastus(45 + 4));
    EXPECT_EQ(node_file("Door.Sys"), door_sys(31, 0, "\r\n"));
    EXPECT_FALSE(fs::exists(path("$door.err")));
}

// A LOCAL run given a drop file plays, and writes nothing back to the host.
TEST_F(DropFileCall, ALocalRunWritesNothingBack) {
    const std::string drop = make_drop_board("DOOR32.SYS", door32_sys());
    dev.console = true;
    dev.sysop_types("\r1" + first_guess3_secret() + "\r\rQ");
    EXPECT_EQ(run_door_on(drop, true), 0);
    EXPECT_NE(dev.console_out.find("You get a 5 minute bonus!"), std::string::npos);
    EXPECT_FALSE(node_has("MODUSER.DAT"));
    EXPECT_EQ(node_file("DOOR32.SYS"), door32_sys());
}

}  // namespace
