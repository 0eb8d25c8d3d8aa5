/*
 * Checks the conditions that end a call: a lost carrier, a hang-up, a keyboard time-out and the
 * minute warnings before a disconnect. Each test sets the scripted device and the global run
 * state, calls one guard directly or through `new_line`, then looks at `run.logoff_pending`, the
 * caller log and the text sent. Time is the device's clock, so a wait shows as a change in
 * `dev.now`. A guard leaves `run.logoff_pending` set, so loops over several cases must clear it
 * and remove the log before each pass.
 */
#include "zorvane/lifecycle/guards.h"

#include "time_fixture.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/util/clock.h"

namespace {

using namespace zorvane;
namespace fs = std::filesystem;
using time_testing::count_of;
using time_testing::pad;

// The line service is a plain function without arguments, so it finds the device through this
// pointer. A test sets it before installing the service, as `dev` lives only as long as its test.
testing_support::FakeDevice* carrier_device = nullptr;

// Stands in for the line service while the guard waits: the carrier is back.
void carrier_comes_back() {
    carrier_device->carrier = true;
    com_service();
}

class Guards : public time_testing::RemoteCall {};

TEST_F(Guards, CarrierDropShorterThanASecondIsIgnored) {
    carrier_device = &dev;
    set_line_service(carrier_comes_back);
    // This flag is what earns the second of grace. During the wait the line service restores the
    // carrier, so nothing is logged and the call goes on.
    dev.serial_tty = true;
    dev.carrier = false;
    const std::int64_t before = dev.now;
    carrier_check();
    EXPECT_EQ(dev.now - before, 1000);  // it gave the carrier one second
    EXPECT_FALSE(run.logoff_pending);
    EXPECT_EQ(log_text(), "");
}

// A pty, pipe or socket whose peer has gone does not come back: no second of grace.
TEST_F(Guards, APeerThatHasGoneEndsTheCallAtOnce) {
    carrier_device = &dev;
    // The same service is installed on purpose: had the guard waited at all, the carrier would be
    // back and the call would survive.
    set_line_service(carrier_comes_back);
    dev.carrier = false;
    const std::int64_t before = dev.now;
    carrier_check();
    EXPECT_EQ(dev.now, before);
    EXPECT_TRUE(run.logoff_pending);
}

TEST_F(Guards, CarrierLossAtALineEndEndsTheCall) {
    // Mode R ends the call like the others but writes nothing to the caller log.
    for (char mode : {'-', 'N', 'R'}) {
        SCOPED_TRACE(mode);
        fs::remove(dir / "CALLER");
        run.logoff_pending = false;
        run.mode_letter = mode;
        dev.carrier = false;
        new_line();
        EXPECT_TRUE(run.logoff_pending);
        const bool logged = mode != 'R';
        EXPECT_EQ(log_text(), logged ? pad("      Carrier Lost ...") + "\r\n" : "");
        new_line();  // the call is already ending: no second line
        EXPECT_EQ(count_of(log_text(), "Carrier Lost"), logged ? 1 : 0);
    }
}

TEST_F(Guards, HangupSignalEndsTheCallWithoutWaiting) {
    struct Case {
        const char* what;
        bool local_login;
        char mode;
        bool hangup;
        bool write_failed;
        bool logged;
    } cases[] = {
        {"SIGHUP, remote", false, '-', true, false, true},
        {"line failed for good, carrier still up", false, '-', false, true, true},
        {"SIGTERM in a LOCAL run", true, 'K', true, false, false},
    };
    // The fixture is set up once for the whole table, so each pass assigns all the flags, false
    // ones included, or a hang-up from the case before would carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "CALLER");
        run.logoff_pending = false;
        output.local_login = c.local_login;
        run.mode_letter = c.mode;
        dev.hangup = c.hangup;
        com.carrier_lost_for_good = c.write_failed;
        const std::int64_t before = dev.now;
        carrier_check();
        EXPECT_TRUE(run.logoff_pending);
        EXPECT_EQ(dev.now, before);
        EXPECT_EQ(count_of(log_text(), "      Carrier Lost ..."), c.logged ? 1 : 0);
    }
}

// A missing carrier means nothing in a local login, though a hang-up signal still ends one, as the
// table above shows.
TEST_F(Guards, LocalLoginWatchesNoCarrier) {
    output.local_login = true;
    run.mode_letter = 'K';
    dev.carrier = false;
    carrier_check();
    EXPECT_FALSE(run.logoff_pending);
}

// Unlike a lost carrier, the time-out is logged in mode K as well, and exactly one line is
// written.
TEST_F(Guards, KeyboardTimeOutEndsTheCallInEveryMode) {
    for (char mode : {'-', 'K'}) {
        SCOPED_TRACE(mode);
        fs::remove(dir / "CALLER");
        dev.line_out.clear();
        run.logoff_pending = false;
        run.mode_letter = mode;
        keyboard_expired();
        EXPECT_TRUE(run.logoff_pending);
        EXPECT_NE(dev.line_out.find("\r\nKeyboard Time Expired!\r\n"), std::string::npos)
            << dev.line_out;
        EXPECT_EQ(log_lines(), std::vector<std::string>{pad("      Keyboard Time Expired!")});
    }
}

// The warnings shown while the caller sits at a line prompt, minute by minute.
class DisconnectWarning : public Guards {
protected:
    void SetUp() override {
        Guards::SetUp();
        // Logged on at 14:00 with ten minutes, so the time is up at 14:10.
        logon_at(14, 0, 10);
    }
    // Waits at the prompt until hh:mm, as line_input does (a warning check on every turn).
    void prompt_until(int hour, int minute) {
        dev.set_time_of_day(hour, minute);
        disconnect_warning();
        // The second check in the same minute must add nothing.
        disconnect_warning();
    }
};

// The plural covers zero too: "(1) minute! " but "(0) minutes! ". The bell at the end is what the
// test below cuts at.
std::string warning(int minutes) {
    return "Warning: Automatic disconnect in (" + std::to_string(minutes) + ") minute" +
           (minutes == 1 ? "! " : "s! ") + "\r\n\a";
}

// 14:04 and 14:05 leave 6 and 5 minutes and stay quiet. 14:06 to 14:10 warn with 4 down to 0, and
// 14:11 warns with 0 again, since -1 is shown as 0.
TEST_F(DisconnectWarning, OnceForEachMinuteBelowFive) {
    std::string expected;
    for (int minute = 4; minute <= 11; ++minute) {
        prompt_until(14, minute);  // 6 minutes left down to -1
        const int left = 10 - minute;
        if (left < 5) expected += warning(left < 0 ? 0 : left);
    }
    std::string shown;
    for (std::size_t at = dev.line_out.find("Warning"); at != std::string::npos;
         at = dev.line_out.find("Warning", at + 1))
        shown += dev.line_out.substr(at, dev.line_out.find('\a', at) + 1 - at);
    EXPECT_EQ(shown, expected);
}

TEST_F(DisconnectWarning, SysopsFiveMinutesStopTheWarningsUntilBelowFiveAgain) {
    prompt_until(14, 7);
    EXPECT_EQ(count_of(dev.line_out, "Warning"), 1);
    // 300 seconds move the end from 14:10 to 14:15. At 14:07 that leaves 8 minutes, and the next
    // warning is due at 14:11 with 4 left.
    adjust_time(300);
    for (int minute = 7; minute <= 10; ++minute) prompt_until(14, minute);  // 8 down to 5 left
    EXPECT_EQ(count_of(dev.line_out, "Warning"), 1);
    prompt_until(14, 11);
    EXPECT_EQ(count_of(dev.line_out, warning(4)), 1);
}

TEST_F(DisconnectWarning, OnlyInModeDash) {
    // At 14:08 and 14:09 two minutes and one are left, which would bring a warning each in mode
    // dash.
    for (char mode : {'K', 'N', 'G'}) {
        run.mode_letter = mode;
        prompt_until(14, 8);
        prompt_until(14, 9);
    }
    EXPECT_EQ(count_of(dev.line_out, "Warning"), 0);
}

}  // namespace
