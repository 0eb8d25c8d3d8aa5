// A caller who never reads, on the scripted clock: the door's output fills the line and stays
// there, and every call must still end by itself at the keyboard time-out (or at the end of
// the caller's time, when that comes first), with the host's files written back. The minute
// of the time-out passes on the settable clock; the end-to-end test keeps a short real run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "flow/call_fixture.h"

namespace {

using namespace flow_testing;
namespace sf = zorvane::sys_field;

constexpr int big_file_lines = 2000;  // far more than the line takes

class UnreadLine : public CallFlow {
protected:
    // A board whose line takes `room` bytes and then nothing more, the settings' driver type
    // `driver`, and `big_file` (a display) far larger than that.
    void make_unread_board(const std::string& driver, const std::string& big_file,
                           hostsim::BoardOptions options, int room) {
        options.graphics = 'Y';
        make_board(options);
        std::string settings = read_file(hostsim::settings_file_name);
        settings.replace(0, settings.find("\r\n"), driver);
        write_file(hostsim::settings_file_name, settings);
        std::string display;
        for (int i = 0; i < big_file_lines; ++i)
            display +=
                "Line " + std::to_string(i) + " of a display that the caller never reads\r\n";
        write_file(big_file, display);
        dev.line_room = room;
    }

    // The call ended by itself, logged off with `ending` and its files written back.
    void expect_ended_with(const std::string& ending, const zorvane::UserRecord& user_before) {
        const std::string log = caller_log();
        EXPECT_NE(log.find(ending), std::string::npos) << log;
        EXPECT_NE(log.find("Off Abnormally"), std::string::npos) << log;
        const zorvane::PcboardSys sys = pcboard_sys();
        for (std::size_t i = 9; i < sizeof sys.bytes; ++i)
            ASSERT_EQ(sys.bytes[i], ' ') << "PCBOARD.SYS not logged off at offset " << i;
        EXPECT_NE(std::string_view(reinterpret_cast<const char*>(user(2).bytes), 400),
                  std::string_view(reinterpret_cast<const char*>(user_before.bytes), 400))
            << "user record not written back";
        EXPECT_FALSE(std::filesystem::exists(path("$door.err")));
    }
};

struct UnreadCase {
    const char* driver;
    int room;  // what the line takes before it stays full: a socket's or a pty's buffers
};

std::ostream& operator<<(std::ostream& out, const UnreadCase& c) {
    return out << c.driver << " after " << c.room << " bytes";
}

class UnreadLineTimeOut : public UnreadLine, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(UnreadLineTimeOut, TheKeyboardTimeOutEndsACallerWhoNeverReads) {
    hostsim::BoardOptions options;
    options.keyboard_timeout = 1;
    make_unread_board(GetParam().driver, "LOGOFF", options, GetParam().room);
    const zorvane::UserRecord user_before = user(2);
    EXPECT_EQ(run_door(), 0);
    expect_ended_with("Keyboard Time Expired!", user_before);
    // The time-out's minute, and the drains after it, within three.
    EXPECT_GE(dev.now, 60000);
    EXPECT_LT(dev.now, 180000);
}

INSTANTIATE_TEST_SUITE_P(Drivers, UnreadLineTimeOut,
                         ::testing::Values(UnreadCase{"BIOS", 2048}, UnreadCase{"INTERRUPT", 2048},
                                           UnreadCase{"PCBTRAP", 2048}, UnreadCase{"BIOS", 4096},
                                           UnreadCase{"INTERRUPT", 4096},
                                           UnreadCase{"BIOS", 70000}));

class UnreadLineTimeLimit : public UnreadLine, public ::testing::WithParamInterface<const char*> {};

// The menu stops half-way with ten minutes of keyboard time-out but one minute to go.
TEST_P(UnreadLineTimeLimit, TheTimeLimitEndsACallerWhoNeverReads) {
    hostsim::BoardOptions options;
    options.keyboard_timeout = 10;
    options.time_allowed = 1;
    options.page_length = 0;
    make_unread_board(GetParam(), "MAIN.MG", options, 2048);
    const zorvane::UserRecord user_before = user(2);
    dev.caller_types("\r");  // past the opening screen, to the menu
    EXPECT_EQ(run_door(), 0);
    expect_ended_with("Time Limit Exceeded!", user_before);
    EXPECT_LT(dev.now, 180000);
}

INSTANTIATE_TEST_SUITE_P(Drivers, UnreadLineTimeLimit, ::testing::Values("BIOS", "INTERRUPT"));

}  // namespace
