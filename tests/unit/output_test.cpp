/*
 * Sends text through the console output functions and compares what reaches the caller's line, the
 * local screen, the printer and the trace file, all but the last recorded by FakeDevice. The
 * functions share the global output state, chiefly the current line, the line count, the colour
 * and the graphics flag, so a test that loops over cases has to bring these back to a known start.
 * The fixture chooses port and driver before com_init, and its defaults are a remote caller with
 * graphics. The trace tests add a temporary directory, and the trace has to be closed before its
 * file is read.
 */
#include "zorvane/console/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "support/temp_dir.h"
#include "support/text_count.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/paging.h"
#include "zorvane/console/trace.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/screen/local_screen.h"

using namespace zorvane;
using testing_support::FakeDevice;

namespace {

const std::string esc = "\x1b";

// A remote caller on port 1 with the interrupt driver; the local screen shows the call.
class OutputTest : public ::testing::Test {
protected:
    // The recorded output grows through the whole test, so cases that compare exact text clear it
    // first.
    FakeDevice dev;

    void SetUp() override {
        testing_support::reset_door_state();
        // These switches are two-character texts: "-1" is on and " 0" is off.
        host.pcboard_sys_image.set_text(sys_field::display_switch, "-1");
        host.pcboard_sys_image.set_text(sys_field::alarm_switch, "-1");
        // Minutes since midnight: 14 * 60 + 5 = 845 stands for 14:05.
        host.pcboard_sys_image.set_word(sys_field::logon_minute, 14 * 60 + 5);  // an hour to go
        host.pcboard_sys_image.set_word(sys_field::time_allowed, 60);
        output.local_login = false;
        output.graphics_mode = true;
        host.board_setup.port_number = 1;
        run.driver_uses_bios = false;
        com_init();
    }
};

// Escape sequences are recorded in current_line along with the text, which is why erase_line has
// to leave them out when it counts columns.
TEST_F(OutputTest, PutRawCopiesToLineAndScreenAndKeepsCurrentLine) {
    put_raw("Hi " + esc + "[1;31mthere");
    EXPECT_EQ(dev.line_out, "Hi " + esc + "[1;31mthere");
    EXPECT_EQ(dev.console_out, dev.line_out);
    EXPECT_EQ(output.current_line.view(), dev.line_out);
    put_raw("\rnew");  // a text starting with CR empties the line and is not recorded
    EXPECT_EQ(output.current_line.view(), "");
}

TEST_F(OutputTest, EmptyTextOnlyPollsTheKeyboard) {
    // The hex escape ends at the y, which is no hex digit, so these are three keys: x, 227 and y.
    // Each needs a call of its own below.
    dev.sysop_types("x\xe3y");
    put_raw("");
    put_raw("");
    put_raw("");
    EXPECT_EQ(dev.line_out, "");
    EXPECT_EQ(dev.console_out, "");
    EXPECT_EQ(output.local_type_ahead.view(), "xy");  // one key per call, 227 dropped
}

TEST_F(OutputTest, TypeAheadKeepsAtMost255Keys) {
    dev.sysop_types(std::string(300, 'k'));
    // There are as many polls as keys, so the 255 is the limit of the buffer and not of the
    // polling.
    for (int i = 0; i < 300; ++i) put_raw("");
    EXPECT_EQ(output.local_type_ahead.size(), 255u);
}

TEST_F(OutputTest, LocalLoginSendsNothingToTheLine) {
    output.local_login = true;
    put_line("Hello");
    EXPECT_EQ(dev.line_out, "");
    EXPECT_EQ(dev.console_out, "Hello\r\n");
}

// current_line follows what the caller sees and not the local screen, so it is filled even when
// nothing is shown locally.
TEST_F(OutputTest, DisplaySwitchOffKeepsTheLocalScreenDark) {
    host.pcboard_sys_image.set_text(sys_field::display_switch, " 0");
    put_raw("Hello");
    EXPECT_EQ(dev.line_out, "Hello");
    EXPECT_EQ(dev.console_out, "");
    EXPECT_EQ(output.current_line.view(), "Hello");
}

TEST_F(OutputTest, AlarmSwitchOffDropsOnlyTheFirstBellLocally) {
    host.pcboard_sys_image.set_text(sys_field::alarm_switch, " 0");
    put_raw("\aHello");
    EXPECT_EQ(dev.line_out, "\aHello");
    EXPECT_EQ(dev.console_out, "Hello");
    EXPECT_EQ(output.current_line.view(), "Hello");
    // One bell of the two is dropped, so the screen gains "\aX". The removal applies to each text
    // anew, not once per call.
    put_raw("\a\aX");
    EXPECT_EQ(dev.console_out, "Hello\aX");
}

// The last 60 of the 300 characters are lost, not sent in a second piece, so longer text has to be
// handed over in parts.
TEST_F(OutputTest, TextIsCutTo240Characters) {
    put_raw(std::string(300, 'a'));
    EXPECT_EQ(dev.line_out.size(), 240u);
    EXPECT_EQ(dev.console_out.size(), 240u);
}

// After a Ctrl-K from either side, the next output shows "^K" on a line of its own (a new
// line first when the line holds text) and leaves the count where every paging check reads
// "stop".
TEST_F(OutputTest, CtrlKFlushShowsCaretKLineAndStopsPaging) {
    struct Case {
        bool from_caller;
        const char* line_before;
        const char* shown;
        // One is added to cut_count for each line end in shown: the one after "^K", and the one
        // before it when the line held text.
        std::int16_t count_after;
    } cases[] = {
        {false, "", "^K\r\nNext", cut_count + 1},
        {false, "L00319 xxxxxxx", "\r\n^K\r\nNext", cut_count + 2},
        {false, "\x1b[1;31m", "^K\r\nNext",
         cut_count + 1},  // a colour alone is no text on the line
        {true, "", "\r\n^K\r\nNext",
         cut_count + 2},  // the text that carried the Ctrl-K is on the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from_caller ? "caller: " : "sysop: ") + c.line_before);
        // Ends the line that "Next" of the case before left behind, which would otherwise count as
        // text.
        new_line();
        put_raw(c.line_before);
        // Set after new_line, which counts a line itself.
        output.line_count = 3;
        keys.stacked_input = "1 2 3";
        output.local_type_ahead = "abc";
        if (c.from_caller)
            dev.caller_types("\x0b");
        else
            dev.sysop_types("\x0b");
        // An empty text polls the local keyboard and is enough for the sysop's key. The caller's
        // key needs real output, and that "x" is why the last case starts with a line end.
        put_raw(c.from_caller ? "x" : "");  // the caller's keys are read as output is sent
        EXPECT_EQ(keys.stacked_input.view(), "");
        EXPECT_EQ(output.local_type_ahead.view(), "");
        // From here line_out holds only what the next output sends, without line_before or the
        // "x".
        dev.line_out.clear();
        put_raw("Next");
        EXPECT_EQ(dev.line_out, c.shown);
        EXPECT_EQ(output.line_count, c.count_after);
    }
}

// Only the line end counts, taking 4 to 5. The line feed left in current_line takes no column, a
// point the erase test checks too.
TEST_F(OutputTest, NewLineSendsCrLfCountsAndLeavesTheLineFeed) {
    output.line_count = 4;
    put_text("abc");
    new_line();
    EXPECT_EQ(dev.line_out, "abc\r\n");
    EXPECT_EQ(output.line_count, 5);
    EXPECT_EQ(output.current_line.view(), "\n");
}

TEST_F(OutputTest, LineEndsLeaveWithTheirTextInOneWrite) {
    put_line("Hello");
    new_line();
    // Sending the text and its CR LF separately would make three writes here instead of two.
    ASSERT_EQ(dev.line_writes.size(), 2u);
    EXPECT_EQ(dev.line_writes[0], 7);  // "Hello" CR LF
    EXPECT_EQ(dev.line_writes[1], 2);
    EXPECT_EQ(dev.line_out, "Hello\r\n\r\n");
}

// The line-end throttle blocks (the clock moves to the caller's next key) instead of spinning.
TEST_F(OutputTest, NewLineWaitsWhileTheQueueIsOverfull) {
    dev.caller_types("\x13");  // hold
    // 11 * 240 = 2640 characters. With the line held they stay queued, which puts the count above
    // 2400.
    for (int i = 0; i < 11; ++i) put_raw(std::string(240, 'a'));
    ASSERT_GT(com.transmit.count, 2400);
    dev.caller_types_at(30000, "g");  // resume
    const int waits_before = dev.waits;
    new_line();
    EXPECT_GE(dev.now, 30000);
    // Simulated time runs to 30000, so a loop that polled in short steps would need far more waits
    // than this.
    EXPECT_LT(dev.waits - waits_before, 40);
    // All 2640 characters and the CR LF arrive once the caller resumes; the wait drops nothing.
    EXPECT_EQ(dev.line_out.size(), 11u * 240 + 2);
    EXPECT_EQ(com.transmit.count, 0);
}

struct EraseCase {
    bool graphics;
    int extra;
    // Puts the line feed of a line end in front of the text, which must not change the number of
    // blanks.
    bool after_new_line;
    std::string line;
    std::string expected;
};

// Without graphics the line is blanked by the columns it takes (colours and the line feed of
// the line end take none) and never past the 80 of the screen, which would wrap.
TEST_F(OutputTest, EraseLineBlanksWhatTheLineHolds) {
    const std::string prompt(17, 'p');
    // In the coloured row "More:" takes 5 columns and " ab" makes 8. Backspace, blank, backspace
    // goes back to 7 and "c" makes 8 again. The row with 250 extra would need 17 + 250 = 267
    // blanks and stops at 80.
    const EraseCase cases[] = {
        {false, 0, false, prompt, "\r" + std::string(17, ' ') + "\r"},
        {false, 5, false, prompt, "\r" + std::string(22, ' ') + "\r"},
        {false, 5, true, prompt, "\r" + std::string(22, ' ') + "\r"},
        {false, 0, false, esc + "[1;33mMore:" + esc + "[0m ab\b \bc",
         "\r" + std::string(8, ' ') + "\r"},
        {false, 0, false, std::string(79, 'x'), "\r" + std::string(79, ' ') + "\r"},
        {false, 250, false, prompt, "\r" + std::string(80, ' ') + "\r"},
        {true, 5, false, prompt, "\r" + esc + "[K" + esc + "[0m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.size());
        output.graphics_mode = c.graphics;
        if (c.after_new_line) new_line();
        put_raw(c.line);
        dev.line_out.clear();
        erase_line(c.extra);
        EXPECT_EQ(dev.line_out, c.expected);
        // A text starting with CR empties current_line, so the columns of one case are not added
        // to the next.
        put_raw("\r");
    }
}

TEST_F(OutputTest, ScreenControlIsSentWithoutGraphicsButColoursAreNot) {
    output.graphics_mode = false;
    // A leftover value, to show that ansi_colour empties current_colour when graphics are off
    // instead of leaving it alone.
    output.current_colour = "old";
    EXPECT_EQ(ansi_colour("1;31").view(), "");
    EXPECT_EQ(output.current_colour.view(), "");
    send_default_colour();
    clear_screen();
    clear_to_eol();
    EXPECT_EQ(dev.line_out, esc + "[2J" + esc + "[H" + esc + "[K");
}

TEST_F(OutputTest, ColourSequencesAndNamedColours) {
    EXPECT_EQ(ansi_colour("1;31").view(), esc + "[1;31m");
    EXPECT_EQ(output.current_colour.view(), esc + "[1;31m");
    // ESC, "[", 30 digits and "m" would be 33 characters, but the text holds 30. Parameters of up
    // to 27 characters keep their closing "m".
    EXPECT_EQ(ansi_colour(std::string(30, '1')).size(), 30u);  // cut, "m" lost
    EXPECT_EQ(named_colour(6).view(), esc + "[1;36m");
    EXPECT_EQ(named_colour(8).view(), esc + "[0m");
    EXPECT_EQ(named_colour(9).view(), "");
    output.named_colours[0] = "0;1;37;44";
    send_default_colour();
    // Nothing but the default colour is on the line: ansi_colour and named_colour return their
    // sequence and leave the sending to whoever called them.
    EXPECT_EQ(dev.line_out, esc + "[0;1;37;44m");
}

// The first digit is the background and the second the foreground, in PC colour numbers, and 8 in
// a digit adds blinking or bold. @XCF is C = 8 + 4, blinking on red (5 and 41), and F = 8 + 7,
// bold on the default white, giving 0;1;5;41. White on black adds no number, so @X07 is a plain
// reset.
TEST_F(OutputTest, AttributeCodes) {
    // "/" stands just before "0" and "G" just after "F" in ASCII, so the bad codes try both ends
    // of the digit range. Lower-case digits and a missing digit give an empty text too.
    const std::pair<const char*, std::string> cases[] = {
        {"@X1F", esc + "[0;1;44m"},
        {"@X07", esc + "[0m"},
        {"@X0E", esc + "[0;1;33m"},
        {"@XCF", esc + "[0;1;5;41m"},
        {"@X70", esc + "[0;30;47m"},
        {"@X1f", ""},
        {"@Xa1", ""},
        {"@XG1", ""},
        {"@X/1", ""},
        {"@X1", ""},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(attribute_colour(code).view(), expected) << code;
    output.graphics_mode = false;
    EXPECT_EQ(attribute_colour("@X1F").view(), "");
}

// @X00 gives no sequence with or without graphics; its effect is the saved attribute. @XFF then
// turns the saved 0x1E into a sequence: E is bold yellow (1;33) and 1 is a blue background (44).
TEST_F(OutputTest, AttributeZeroSavesTheLocalAttributeAndFFRestoresIt) {
    for (bool graphics : {true, false}) {
        output.graphics_mode = graphics;
        local_screen.attribute = 0x1E;
        EXPECT_EQ(attribute_colour("@X00").view(), "");
        EXPECT_EQ(saved_attribute(), 0x1E);
    }
    output.graphics_mode = true;
    EXPECT_EQ(attribute_colour("@XFF").view(), esc + "[0;1;33;44m");
}

// Zero spaces send nothing, so the four blanks are 0 + 1 + 3.
TEST_F(OutputTest, PutSpacesAndBell) {
    put_spaces(0);
    put_space();
    put_spaces(3);
    ring_bell();
    put_char('z');
    EXPECT_EQ(dev.line_out, "    \az");
}

class TraceTest : public OutputTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // Runs first because it resets the door state; the trace file name is set after that.
        OutputTest::SetUp();
        dir = testing_support::make_temp_dir("zor-trace");
        host.trace_file_name = (dir / "DEBUG.OUT").string();
    }
    // gtest calls this even when an ASSERT has ended the test early, so the directory is removed
    // then as well.
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Read in binary so that CR LF compares byte for byte. A file that is not there reads as an
    // empty text. Call it after trace_close, because text without a line end may not be written
    // before.
    std::string trace_content() {
        std::ifstream in(dir / "DEBUG.OUT", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(TraceTest, TraceGetsExactlyWhatTheCallerGetsEvenInALocalLogin) {
    ASSERT_TRUE(trace_open());
    show_text("$RED$");  // macro text as it expands
    put_raw(esc + "[1;33mYellow");
    put_line(" line");
    output.local_login = true;
    put_raw("local");
    trace_close();
    EXPECT_FALSE(output.trace_on);
    // line_out lacks the last text because a local login sends nothing to the line; the trace
    // records it all the same.
    EXPECT_EQ(trace_content(), dev.line_out + "local");
}

TEST_F(TraceTest, TraceAppendsToWhatIsThere) {
    { std::ofstream(dir / "DEBUG.OUT", std::ios::binary) << "before\r\n"; }
    ASSERT_TRUE(trace_open());
    put_raw("after");
    trace_close();
    EXPECT_EQ(trace_content(), "before\r\nafter");
}

// The sysop is told once, on the local screen and in the host's log (standard error).
void expect_told_once(const FakeDevice& dev, const std::string& report) {
    // Counts over everything recorded so far, so a test that expects the same report again has to
    // clear both outputs in between.
    EXPECT_EQ(testing_support::count_of(dev.console_out, report), 1) << dev.console_out;
    EXPECT_EQ(testing_support::count_of(dev.error_out, report), 1) << dev.error_out;
}

// trace_open does not create the missing directory. After its failure, output and trace_close
// carry on without a second report.
TEST_F(TraceTest, TraceThatCannotOpenIsReportedOnceAndStaysOff) {
    const std::string name = (dir / "missing" / "DEBUG.OUT").string();
    host.trace_file_name = name;
    EXPECT_FALSE(trace_open());
    EXPECT_FALSE(output.trace_on);
    put_raw("x");  // no trace, no failure
    trace_close();
    EXPECT_EQ(dev.line_out, "x");
    expect_told_once(dev, "Can't open the trace file " + name + " (No such file or directory)");
}

// A write that fails at a line end, or when the close writes the rest: the trace stops, the
// sysop is told once and the call goes on.
TEST_F(OutputTest, TraceThatCannotBeWrittenIsReportedOnceAndTheCallGoesOn) {
    // On Linux this device opens normally and fails every write for lack of space, so trace_open
    // succeeds and the error comes from writing.
    host.trace_file_name = "/dev/full";
    for (bool at_close : {false, true}) {
        SCOPED_TRACE(at_close ? "at the close" : "at a line end");
        dev.console_out.clear();
        dev.error_out.clear();
        ASSERT_TRUE(trace_open());
        if (at_close) {
            // put_raw cuts this to 240 characters, which stay buffered until trace_close tries to
            // write them.
            put_raw(std::string(2000, 't'));  // no line end: written by the close
            trace_close();
        } else {
            put_line("a line");
        }
        EXPECT_FALSE(output.trace_on);
        put_line("the call goes on");
        // The trace is already off here, so this close must not report the failure again.
        trace_close();
        EXPECT_TRUE(dev.line_out.ends_with("the call goes on\r\n")) << dev.line_out;
        expect_told_once(dev, "Can't write the trace file /dev/full (No space left on device)");
    }
}

// The failing text still reaches the caller. Both output.printer_on and the host's printer switch
// go off, so the state passed back to the host agrees with the door's.
TEST_F(OutputTest, PrinterGetsTextAndSwitchesItselfOffOnTimeOut) {
    host.board_setup.printer_number = 1;
    host.pcboard_sys_image.set_text(sys_field::printer_switch, "-1");
    output.printer_on = true;
    put_raw("paper");
    EXPECT_EQ(dev.printer_out, "paper");
    dev.printer_fails = true;
    put_raw("lost");
    EXPECT_FALSE(output.printer_on);
    EXPECT_EQ(host.pcboard_sys_image.text(sys_field::printer_switch), " 0");
    // The printer works again but stays switched off, so "later" reaches only the line and the
    // failure costs the call one time-out.
    dev.printer_fails = false;
    put_raw("later");
    EXPECT_EQ(dev.printer_out, "paper");
    EXPECT_EQ(dev.line_out, "paperlostlater");
}

}  // namespace
