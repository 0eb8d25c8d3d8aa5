/*
 * Feeds keys to the line editor, the key reader and the word scanner and compares the words, key
 * codes and exact bytes sent to the caller. Keys are queued in a fake device, and its clock,
 * dev.now in milliseconds, stands in for real time, so long waits can be checked to the second.
 * The code under test shares the globals keys, output, run and host; the fixture and the scanner
 * tests reset them before use. Where one test runs several cases, it clears the recorded output
 * between them if it compares that output.
 */
#include "zorvane/console/key_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "support/temp_dir.h"
#include "support/text_count.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/sysop/chat.h"
#include "zorvane/util/strings.h"

using namespace zorvane;
using testing_support::FakeDevice;

namespace {

using testing_support::count_of;

// A remote caller on port 1 through the BIOS driver (every byte shown reaches dev.line_out),
// mode "-", logged on at 14:05 with an hour allowed; the local screen shows the call.
class KeyInput : public ::testing::Test {
protected:
    // A member of the fixture, so queued keys, carrier and recorded output start fresh for each
    // test.
    FakeDevice dev;  // 2005-03-09 14:05:00

    void SetUp() override {
        // Has to come first, since it resets the same globals that the lines below fill in.
        testing_support::reset_door_state();
        run.mode_letter = '-';
        output.local_login = false;
        auto& sys = host.pcboard_sys_image;
        sys.set_text(sys_field::display_switch, "-1");
        sys.set_text(sys_field::alarm_switch, "-1");
        // 845 minutes, the time the fake clock starts at, so the full hour of the next line is
        // still left when a test begins.
        sys.set_word(sys_field::logon_minute, 14 * 60 + 5);
        sys.set_word(sys_field::time_allowed, 60);
        host.board_setup.port_number = 1;
        // Comes last, once the port number and the remote login are in place.
        com_init();
    }

    // What the line editor makes of the caller's keys.
    Text<255> edit(const std::string& typed, int maximum = 40, bool echo = true) {
        // The keys are queued before the editor starts. The text normally ends in a carriage
        // return; without one the editor keeps waiting for keys queued for later, as the Ctrl-K
        // test does.
        dev.caller_types(typed);
        Text<255> line;
        line_input(line, maximum, echo);
        return line;
    }
};

// --- line editor -----------------------------------------------------------------------------

TEST_F(KeyInput, LineEditorActsOnEveryKeyOfItsTable) {
    // A refused key, or one more than the line holds, rings the bell and erases nothing: on a
    // VT terminal a backspace over text the editor never echoed erases the prompt.
    const std::string refused = "\a";
    const std::string full = "\a";
    // clang-format off
    struct Case {
        // Each row gives the keys, the result and the exact echo. Erasing one character sends
        // backspace, blank, backspace, so Escape after "abc" sends that three times. Tab fills
        // with blanks to the next multiple of four: from 4 to 8, or only to 6 when the line holds
        // six. Eight keys into six places ring twice, and with echo off each character shows as a
        // dot. Split literals such as "\x1b" "d" keep the d out of the hex escape.
        const char* what;
        std::string typed;
        int maximum;
        bool echo;
        std::string line;
        std::string echoed;
    } cases[] = {
        {"plain", "abc\r", 40, true, "abc", "abc"},
        {"backspace", "ab\bc\r", 40, true, "ac", "ab\b \bc"},
        {"delete", "ab\x7f\r", 40, true, "a", "ab\b \b"},
        {"backspace on empty", "\b\bx\r", 40, true, "x", "x"},
        {"escape", "abc\x1b" "d\r", 40, true, "d", "abc\b \b\b \b\b \bd"},
        {"tab at 1", "a\t\r", 40, true, "a   ", "a   "},
        {"tab at 4", "abcd\t\r", 40, true, "abcd    ", "abcd    "},
        {"tab at 0", "\t\r", 40, true, "    ", "    "},
        {"tab stops at maximum", "abcd\t\r", 6, true, "abcd  ", "abcd  "},
        {"line feed and 255", "a\n\xff" "b\r", 40, true, "ab", "ab"},
        {"control codes", "a\x01\x1f" "b\r", 40, true, "ab", "a" + refused + refused + "b"},
        {"full line", "abcdefgh\r", 6, true, "abcdef", "abcdef" + full + full},
        {"Ctrl-C and Ctrl-S", "\x03\x13" "a\r", 40, true, "a", refused + refused + "a"},
        {"backspaces past the start", "a\b\b\b\r", 40, true, "", "a\b \b"},
        {"echo off", "abc\r", 40, false, "abc", "..."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The device is shared by all rows, so the echo of the row before has to go first.
        dev.line_out.clear();
        EXPECT_EQ(edit(c.typed, c.maximum, c.echo).view(), c.line);
        EXPECT_EQ(dev.line_out, c.echoed);
    }
}

// Enter, Esc and Del have names; the other control codes show as a caret and the letter 64 places
// higher, so 1 is ^A and 0 is ^@. A high code such as 0x82 is passed on as it is.
TEST(KeyName, ControlKeysAreShownPrintable) {
    // clang-format off
    const struct { std::uint8_t key; const char* shown; } cases[] = {
        {13, "Enter"}, {1, "^A"}, {10, "^J"}, {0, "^@"}, {26, "^Z"}, {27, "Esc"}, {127, "Del"},
        {'X', "X"}, {'1', "1"}, {0x82, "\x82"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(key_name(c.key).view(), c.shown) << int(c.key);
}

TEST_F(KeyInput, FilterRefusesAccentsAndLetsBoxDrawingThrough) {
    // 0x82 is 130, in a refused range, while 0xC4 is 196 and passes. The line therefore holds only
    // the second character.
    EXPECT_EQ(edit("\x82\xc4\r").view(), "\xc4");
    host.board_setup.allow_all_chars = true;
    EXPECT_EQ(edit("\x82\r").view(), "\x82");
}

TEST_F(KeyInput, LineArrivingFilledIsShownAndEditable) {
    // The line argument is input as well as output: what it holds on entry is echoed first and can
    // be erased like typed text.
    Text<255> line = "abc";
    dev.caller_types("\bx\r");
    line_input(line, 40, true);
    EXPECT_EQ(line.view(), "abx");
    EXPECT_EQ(dev.line_out, "abc\b \bx");
}

TEST_F(KeyInput, NewLineBeforeTheEightiethColumn) {
    // Leaves the cursor after 75 characters. Four more make 79, so "e" opens a new line; the break
    // is on the screen only and does not enter the result.
    put_text(std::string(75, '-'));
    dev.line_out.clear();
    EXPECT_EQ(edit("abcdef\r").view(), "abcdef");
    EXPECT_EQ(dev.line_out, "abcd\r\nef");  // column 80 reached after "abcd"
}

TEST_F(KeyInput, DisconnectWarningRedisplaysPromptAndTypedText) {
    // Only four minutes are allowed, which makes the disconnect warning appear while the line is
    // being edited.
    host.pcboard_sys_image.set_word(sys_field::time_allowed, 4);
    put_text("Name? ");
    Text<255> line = "ab";
    dev.caller_types("c\r");
    line_input(line, 40, true);
    EXPECT_EQ(line.view(), "abc");
    const std::string warning = "Warning: Automatic disconnect in (4) minutes! \r\n";
    const auto at = dev.line_out.find(warning);
    ASSERT_NE(at, std::string::npos) << dev.line_out;
    // After the warning the prompt and the text so far are shown again, then the "c" typed
    // afterwards follows. Without this the caller would go on typing on a bare line.
    EXPECT_EQ(dev.line_out.substr(at + warning.size()), "\a\rName? abc");
    // output.current_line must hold the prompt and the line exactly once, with no trace of the
    // warning.
    EXPECT_EQ(output.current_line.view(), "Name? abc");
}

TEST_F(KeyInput, RedisplayKeepsAHiddenLineHidden) {
    host.pcboard_sys_image.set_word(sys_field::time_allowed, 4);
    put_text("Password? ");
    Text<255> line = "se";
    dev.caller_types("cret\r");
    line_input(line, 20, false);
    EXPECT_EQ(line.view(), "secret");
    // Neither the prompt nor the warning contains "se", so finding it would mean that the hidden
    // text was echoed.
    EXPECT_EQ(dev.line_out.find("se"), std::string::npos) << dev.line_out;
    // Six dots: two for the text the line came with and four for the keys typed.
    EXPECT_NE(dev.line_out.find("\rPassword? ......"), std::string::npos) << dev.line_out;
    EXPECT_EQ(output.current_line.view(), "Password? ......");
}

TEST_F(KeyInput, CtrlKFlushesAndRedisplaysTheLine) {
    put_text("Name? ");
    keys.stacked_input = "OLD WORDS";
    dev.line_out.clear();
    // Arrives a second into the wait, after Ctrl-K has been handled.
    dev.caller_types_at(1000, "c\r");  // keys typed before the flush would be lost with it
    EXPECT_EQ(edit("ab\x0b").view(), "abc");
    EXPECT_EQ(dev.line_out, "ab\r\n^K\r\n\rName? abc");  // "^K" on a line of its own
    EXPECT_TRUE(keys.stacked_input.empty());
    EXPECT_EQ(output.line_count, 1);
}

TEST_F(KeyInput, CarrierLossGivesTheAbortLine) {
    // These keys are already waiting when the carrier goes, and still must not end up in the line.
    dev.caller_types("ab");
    Text<255> line;
    dev.carrier = false;
    line_input(line, 40, true);
    // The abort line is the single code 227. Callers of the editor can tell it from typed text
    // because that code is not accepted as a key from the line.
    EXPECT_EQ(line.view(), "\xe3");
    EXPECT_TRUE(run.logoff_pending);
}

TEST_F(KeyInput, SysopKeyIsIgnoredByTheLineEditor) {
    // The length is given because the first of the two bytes of a function key is zero and would
    // end a C string.
    dev.sysop_types(std::string("\0\x3b", 2));
    dev.sysop_types("\xe3");
    EXPECT_EQ(edit("ok\r").view(), "ok");
}

// --- word scanner ------------------------------------------------------------------------------

TEST(WordScanner, SplitsAtBlanksSemicolonsAndCommas) {
    // Blanks around a separator belong to it, so "12, 7 ;x" has no empty words, but two separators
    // in a row enclose one: "1;;2" gives three words.
    struct Case {
        const char* stacked;
        std::vector<std::string> words;
    } cases[] = {
        {"12, 7 ;x", {"12", "7", "X"}}, {"1;;2", {"1", "", "2"}},    {"  A   B  ", {"A", "B"}},
        {"A , , B", {"A", "", "B"}},    {"ONE,TWO", {"ONE", "TWO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stacked);
        testing_support::reset_door_state();
        keys.stacked_input = c.stacked;
        // The expected words are in upper case, so the text is converted before scanning.
        upcase_text(keys.stacked_input);
        std::vector<std::string> got;
        // The number of calls comes from the table, because an empty word is a valid result and
        // cannot serve as the end mark.
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            next_word();
            got.push_back(keys.current_word.str());
        }
        EXPECT_EQ(got, c.words);
        EXPECT_TRUE(keys.stacked_input.empty()) << keys.stacked_input.str();
    }
}

TEST(WordScanner, ValuesWordLengthAndUnget) {
    testing_support::reset_door_state();
    keys.stacked_input = "12, 7 ;x";
    std::vector<int> values;
    for (int i = 0; i < 3; ++i) {
        next_word();
        values.push_back(keys.current_word_value);
    }
    // A word that is not a number, here "x", has the value 0.
    EXPECT_EQ(values, (std::vector<int>{12, 7, 0}));

    keys.stacked_input = std::string(200, 'W') + " REST";
    next_word();
    // A word is cut at 128 characters. The other 72 are dropped and not returned as a second word,
    // so "REST" comes next.
    EXPECT_EQ(keys.current_word.size(), 128u);
    EXPECT_EQ(keys.stacked_input.view(), "REST");

    keys.current_word = "Q";
    keys.stacked_input = "A B";
    // Puts the current word back in front of the stacked text with one blank between, so the next
    // scan would return it again.
    unget_word();
    EXPECT_EQ(keys.stacked_input.view(), "Q A B");
    keys.stacked_input.clear();
    unget_word();
    EXPECT_EQ(keys.stacked_input.view(), "Q");  // no trailing blank
}

TEST(WordScanner, TakingAnAnswerEndsAStop) {
    testing_support::reset_door_state();
    // Both counts mean stopped output, and taking a word sets them back to 1 even though nothing
    // is stacked. The cast is needed because the subtraction yields an int and the list must have
    // one type.
    for (std::int16_t count : {stopped_count, std::int16_t(cut_count - 1)}) {
        output.line_count = count;
        next_word();
        EXPECT_EQ(output.line_count, 1);
    }
    output.line_count = cut_count;  // a cut lasts until a prompt or the line editor
    next_word();
    EXPECT_EQ(output.line_count, cut_count);
}

// --- get_key -------------------------------------------------------------------------------

TEST_F(KeyInput, KeySourcesInTheirOrder) {
    const testing_support::TempDir dir("zor-keys-input");
    const auto file = dir / "input.txt";
    // Binary mode keeps the carriage return exactly as written; it has to come back as a key of
    // its own.
    std::ofstream(file, std::ios::binary) << "f\r";
    bind_text_file(keys.input_file, file.string());
    ASSERT_EQ(text_open_read(keys.input_file), 0);
    output.local_type_ahead = "ab";
    dev.sysop_types("c");
    dev.caller_types("d");

    std::string got;
    std::vector<bool> remote;
    // Expected order: type-ahead "ab", then the file's "f" and return, then the sysop's "c", then
    // the caller's "d". Only the last one counts as remote, and the file must be closed once it is
    // used up.
    for (int i = 0; i < 6; ++i) {
        got.push_back(static_cast<char>(get_key()));
        remote.push_back(keys.key_from_remote);
    }
    EXPECT_EQ(got, "abf\rcd");
    EXPECT_EQ(remote, (std::vector<bool>{false, false, false, false, false, true}));
    EXPECT_EQ(keys.input_file.mode, TextMode::closed);
}

TEST_F(KeyInput, SysopKeysAndTheReservedCode) {
    dev.sysop_types(std::string("\0\x3b", 2));  // F1
    dev.sysop_types("\xe3");
    dev.caller_types("\xe3z");
    // Each of the sysop's two entries uses up one call without giving a key. The 227 from the line
    // is skipped within the third call, which goes on to the "z".
    EXPECT_EQ(get_key(), no_key);
    EXPECT_EQ(get_key(), no_key);
    EXPECT_EQ(get_key(), 'z');  // a 227 from the line is never a key
}

TEST_F(KeyInput, CutOutputAnswersCtrlKAtOnce) {
    dev.caller_types("x");
    output.line_count = cut_count;
    // The waiting "x" is not consumed by this answer, and no time passes. It is read as soon as
    // the line count is back to 1.
    EXPECT_EQ(get_key(), ctrl_k);
    EXPECT_EQ(dev.now, 0);
    output.line_count = 1;
    EXPECT_EQ(get_key(), 'x');
}

TEST_F(KeyInput, AbortKeyOnCarrierLossAndWithLogoffPending) {
    dev.serial_tty = true;  // a carrier that may come back
    dev.carrier = false;
    EXPECT_EQ(get_key(), abort_key);
    EXPECT_TRUE(run.logoff_pending);
    EXPECT_GE(dev.now, 1000);  // the carrier check gave it a second

    // The carrier is back and a key is waiting, but the pending logoff decides first, so the loss
    // cannot be undone.
    dev.carrier = true;
    dev.caller_types("x");
    EXPECT_EQ(get_key(), abort_key);
    EXPECT_EQ(dev.line_in.size(), 1u);  // nothing was read
}

TEST_F(KeyInput, HangUpSignalEndsALocalWait) {
    // A local login has no carrier to lose, so the hang-up signal is what ends the wait.
    output.local_login = true;
    dev.hangup = true;
    EXPECT_EQ(get_key(), abort_key);
    EXPECT_TRUE(run.logoff_pending);
}

// With a 3-minute time-out the bells ring at idle seconds 115, 118, 122, 150, 175 and 178.
TEST_F(KeyInput, InactivityBellsBeforeTheTimeOut) {
    host.board_setup.keyboard_timeout = 3;
    // The keys arrive half a second before or after a bell is due, so each count is certain.
    // Together the waits take under 19 minutes, well inside the hour allowed, so no time warning
    // adds a bell.
    struct Case {
        std::int64_t key_at_ms;
        int bells;
    } cases[] = {{114'500, 0}, {115'500, 1}, {118'500, 2}, {122'500, 3},
                 {149'500, 3}, {150'500, 4}, {175'500, 5}, {178'500, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_at_ms);
        dev.line_out.clear();
        const std::int64_t start = dev.now;  // on a whole second
        dev.caller_types_at(start + c.key_at_ms, "k");
        EXPECT_EQ(get_key(), 'k');
        EXPECT_EQ(count_of(dev.line_out, "\a"), c.bells);
        // Brings the clock back to a whole second, as 114,500 + 500 makes 115,000. The next case
        // measures its idle time from there.
        dev.advance_ms(500);
    }
    EXPECT_FALSE(run.logoff_pending);
}

TEST_F(KeyInput, KeyboardTimeExpiresWithoutSpinning) {
    host.board_setup.keyboard_timeout = 3;
    EXPECT_EQ(get_key(), abort_key);
    EXPECT_TRUE(run.logoff_pending);
    // Exactly three minutes of simulated time: the wait must neither give up early nor overshoot.
    EXPECT_EQ(dev.now, 180'000);
    EXPECT_EQ(count_of(dev.line_out, "\a"), 6);
    EXPECT_NE(dev.line_out.find("Keyboard Time Expired!"), std::string::npos);
    EXPECT_GE(dev.waits, 180);  // the wait blocks about once a second
    // The upper limit catches a loop that polls instead of blocking; the lower one catches a wait
    // that skips the seconds in which bells are due.
    EXPECT_LE(dev.waits, 200);
}

TEST_F(KeyInput, NoTimeOutOrChatNeverExpires) {
    struct Case {
        const char* what;
        std::int16_t timeout;
        bool chat;
    } cases[] = {{"time-out 0", 0, false}, {"chat", 3, true}};
    // The two cases wait 50 minutes each, so the usual hour would run out and end the second one
    // for another reason.
    host.pcboard_sys_image.set_word(sys_field::time_allowed, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.board_setup.keyboard_timeout = c.timeout;
        chat.sysop_chat_active = c.chat;
        dev.line_out.clear();
        const std::int64_t start = dev.now;
        dev.caller_types_at(start + 50 * 60'000, "k");
        EXPECT_EQ(get_key(), 'k');
        EXPECT_FALSE(run.logoff_pending);
        EXPECT_EQ(count_of(dev.line_out, "\a"), 0);
        // Allows two waits a second for 50 minutes, 6,000 in all, and ten to spare.
        EXPECT_LE(dev.waits, 2 * 50 * 60 + 10);
        // The count runs on over the cases, so it is reset to hold the second one to the same
        // limit.
        dev.waits = 0;
    }
}

// --- functions ---------------------------------------------------------------------------------

TEST_F(KeyInput, FunctionRefusedBelowItsSecurityLevel) {
    host.security_level = 0;
    EXPECT_TRUE(check_function('O'));
    EXPECT_EQ(keys.function_letter, 'O');

    // One below the level 0 that was just accepted, so the same function is now refused.
    host.security_level = -1;
    keys.current_word = "P";
    keys.stacked_input = "MORE";
    EXPECT_FALSE(check_function('O'));
    // The message names the word the caller typed, P, and not the function letter O. The refusal
    // also drops the word and all stacked input, so the rest is not taken as further commands.
    EXPECT_NE(dev.line_out.find("Sorry, (P) is not available at your security level."),
              std::string::npos);
    EXPECT_TRUE(keys.current_word.empty());
    EXPECT_TRUE(keys.stacked_input.empty());

    // What the caller typed is never taken for a macro (it would show the door's directory).
    keys.current_word = "$PLAY$";
    EXPECT_FALSE(check_function('O'));
    EXPECT_NE(dev.line_out.find("Sorry, ($PLAY$) is not available"), std::string::npos);
}

TEST_F(KeyInput, ShowPromptColoursQuestionAndChoices) {
    output.graphics_mode = true;
    show_prompt("Pick:", "(1-3)? ");
    // The blank between question and choices is added by show_prompt(), before the colour changes
    // from yellow to green.
    EXPECT_EQ(dev.line_out, "\x1b[1;33mPick: \x1b[1;32m(1-3)? ");
}

}  // namespace
