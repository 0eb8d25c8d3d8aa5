#include "zorvane/console/paging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "support/temp_dir.h"
#include "support/text_count.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/comm/wire.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/logoff.h"
#include "zorvane/lifecycle/startup.h"

using namespace zorvane;
using testing_support::FakeDevice;

namespace {

using testing_support::count_of;

// A remote caller on port 1 through the BIOS driver with a page length of 23, mode "-",
// logged on at 14:05 with an hour allowed.
class Paging : public ::testing::Test {
protected:
    FakeDevice dev;  // 2005-03-09 14:05:00

    void SetUp() override {
        // The reset comes before the assignments below, which give the cleared globals the values
        // this fixture needs. Without it a count or a mode left by the test before would decide
        // whether a prompt appears.
        testing_support::reset_door_state();
        run.mode_letter = '-';
        output.local_login = false;
        auto& sys = host.pcboard_sys_image;
        sys.set_word(sys_field::logon_minute, 14 * 60 + 5);
        sys.set_word(sys_field::time_allowed, 60);
        set_page_length(23);
        // The port number has to be in place before com_init, which starts the driver for it.
        host.board_setup.port_number = 1;
        com_init();
        output.line_count = 1;  // a prompt was just answered
    }

    // The user record holds the length in one byte, so only 0 to 255 survive the cast.
    void set_page_length(int n) {
        host.user_record.set_byte(user_field::page_length, static_cast<std::uint8_t>(n));
    }

    // Shows up to `lines` lines with a More check after each, as a listing does. Returns the
    // line after which the listing stopped, 0 when it ran to its end.
    int listing(int lines) {
        // The check follows the line end, so a page is full once the count has passed the page
        // length. With a length of 23 and a count of 1, the 23rd new_line makes it 24, and
        // more_check asks there.
        for (int i = 1; i <= lines; ++i) {
            put_text("line");
            new_line();
            if (more_check()) return i;
        }
        return 0;
    }

    // Counts over the whole output so far, so a test with several cases clears dev.line_out before
    // each one.
    int prompts() const { return count_of(dev.line_out, "More:"); }
};

TEST_F(Paging, PromptAfterAFullPage) {
    struct Case {
        int page_length;
        int first_prompt_after;  // 0: never in 100 lines
    } cases[] = {{23, 23}, {6, 6}, {5, 0}, {0, 0}};
    // Of these lengths 6 still gives pages of its own size, while 5 already behaves like 0 and
    // switches paging off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_length);
        set_page_length(c.page_length);
        output.line_count = 1;
        dev.line_out.clear();
        int prompted_at = 0;
        // A carriage return is ready before each check because the loop can't know beforehand
        // which one will prompt. Where no prompt came it is still unread, so it is cleared again
        // and can't answer a later one. The loop ends at the first prompt; with none, prompted_at
        // stays 0.
        for (int i = 1; i <= 100 && prompted_at == 0; ++i) {
            dev.caller_types("\r");
            new_line();
            more_check();
            if (prompts() > 0) prompted_at = i;
            dev.line_in.clear();
        }
        EXPECT_EQ(prompted_at, c.first_prompt_after);
    }
}

// Paging off, or non-stop, runs a listing to its end however long it is.
TEST_F(Paging, PagingOffNeverStopsALongListing) {
    // Nothing is typed in these cases, so a prompt would show up in the output. The 3000 lines go
    // far beyond 999, where an ordinary count stops rising, and 35000 is more than a 16-bit count
    // could hold if it rose with each line.
    struct Case {
        const char* what;
        int page_length;
        bool second_g;
        std::int16_t count;
        int lines;
    } cases[] = {
        {"page length 0", 0, false, 1, 3000},
        {"page length 5", 5, false, 1, 3000},
        {"second G", 23, true, 1, 3000},
        {"page length 0, non-stop", 0, false, non_stop_count, 35000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_page_length(c.page_length);
        run.mode_second_g = c.second_g;
        output.line_count = c.count;
        EXPECT_EQ(listing(c.lines), 0);
        EXPECT_EQ(prompts(), 0);
    }
}

// Line ends count inside the state the count is in and never carry it into the next one.
TEST_F(Paging, LineEndsNeverChangeThePagingState) {
    // The number of line ends is chosen to run into the upper end of the state, except for
    // logoff_count, which simply goes up by 5. From stopped_count the count has to halt at
    // cut_count - 1: one higher and a listing stopped at a prompt would pass for one cut by
    // Ctrl-K.
    struct Case {
        std::int16_t from;
        int lines;
        std::int16_t to;
    } cases[] = {
        {1, 3000, 999},
        {non_stop_count, 31000, 999},
        {logoff_count, 5, logoff_count + 5},
        {stopped_count, 1500, cut_count - 1},
        {cut_count, 7000, flushed_above},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        output.line_count = c.from;
        for (int i = 0; i < c.lines; ++i) new_line();
        EXPECT_EQ(output.line_count, c.to);
    }
    // Counting right up to the cut state must not print the mark that flush_output shows for a
    // real Ctrl-K.
    EXPECT_EQ(dev.line_out.find("^K"), std::string::npos);
}

TEST_F(Paging, AnswersToMore) {
    struct Case {
        const char* typed;
        int stopped_after;  // 0: the listing ran to its end
        int prompts;
        const char* stacked_after;
    } cases[] = {
        {"\r\r", 0, 2, "OLD"},      {"y\r\r", 0, 2, "OLD"}, {"n\r", 23, 1, "OLD"},
        {"ns\r", 0, 1, "OLD"},      {"q\r", 23, 1, "Q"},    {"n 5\r", 23, 1, "5"},
        {"f x\r\r\r", 0, 3, "OLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        output.line_count = 1;
        dev.line_out.clear();
        dev.line_in.clear();
        dev.caller_types(c.typed);
        // Something typed ahead earlier must survive an answer that only steers the listing. It is
        // replaced only when the answer carries a command, as "q" and the "5" of "n 5" do.
        keys.stacked_input = "OLD";
        EXPECT_EQ(listing(60), c.stopped_after);
        EXPECT_EQ(prompts(), c.prompts);
        EXPECT_EQ(keys.stacked_input.view(), c.stacked_after);
        // Each typed answer was read by a prompt; a byte left here would mean fewer questions than
        // the case expects.
        EXPECT_EQ(dev.line_in.size(), 0u);
    }
}

// Ctrl-K at "More:" stops the listing as it does during output, with either driver: no "^K",
// no second prompt, and what was typed ahead goes with the output.
TEST_F(Paging, CtrlKAtMoreStopsTheListingQuietly) {
    for (const bool bios : {true, false}) {
        SCOPED_TRACE(bios ? "BIOS" : "interrupt");
        run.driver_uses_bios = bios;
        com_init();
        output.line_count = 1;
        dev.line_out.clear();
        dev.caller_types_at(dev.now + 500, "\x0b");  // typed at the prompt
        keys.stacked_input = "OLD";
        EXPECT_EQ(listing(60), 23);
        EXPECT_EQ(prompts(), 1);
        EXPECT_EQ(dev.line_out.find("^K"), std::string::npos);
        EXPECT_EQ(keys.stacked_input.view(), "");
        EXPECT_TRUE(more_check());  // stopped until the next answer, as after "N"
        EXPECT_EQ(prompts(), 1);
        next_word();
        EXPECT_FALSE(more_check());
    }
}

// The page length for the caller's window: the stored one cut to the rows less one, the
// window's when the drop file gave none, the stored one when the window is unknown.
TEST_F(Paging, PageLengthFollowsTheCallersWindow) {
    struct Case {
        const char* what;
        int stored;
        bool from_window;
        int rows;
        int stopped_after;
    } cases[] = {
        {"longer than the window", 23, false, 15, 14},
        {"the window unknown", 23, false, 0, 23},
        {"shorter than the window", 10, false, 25, 10},
        {"none given: the window's", 23, true, 40, 39},
        {"paging off stays off", 0, false, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_page_length(c.stored);
        wire.page_length_from_window = c.from_window;
        wire.window_rows = c.rows;
        output.line_count = 1;
        dev.line_in.clear();
        dev.caller_types("n\r");
        EXPECT_EQ(listing(60), c.stopped_after);
        next_word();
    }
}

TEST_F(Paging, StopLastsUntilTheNextAnswer) {
    dev.caller_types("n\r");
    EXPECT_EQ(listing(30), 23);
    // Exactly stopped_count, because listing returns at the stop and sends no further line ends.
    EXPECT_EQ(output.line_count, stopped_count);
    EXPECT_TRUE(more_check());  // at once, without a prompt
    EXPECT_EQ(prompts(), 1);
    next_word();
    EXPECT_EQ(output.line_count, 1);
    EXPECT_FALSE(more_check());
}

// The listing goes on in its colour, the whole sequence however long it is.
TEST_F(Paging, AnswerKeepsTheListingsColour) {
    // The second code gives the longer sequence: 9 is the blinking blue background (5;44) and C
    // the bright red foreground (1;31), after a reset. A colour store that is too short would lose
    // its tail.
    struct Case {
        const char* shown;
        std::string colour;
    } cases[] = {
        {"$YELLOW$", "\x1b[1;33m"},
        {"@X9C", "\x1b[0;1;31;5;44m"},
    };
    output.graphics_mode = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        show_text(c.shown);
        // One more than the page length of 23, so the next more_check prompts without any lines
        // having to be sent.
        output.line_count = 24;
        dev.caller_types("\r");
        EXPECT_FALSE(more_check());
        // The colour must be the last thing sent, after the prompt and its erasure, or the next
        // line would come out in the prompt's colour.
        EXPECT_TRUE(dev.line_out.ends_with(c.colour)) << dev.line_out;
        EXPECT_EQ(output.current_colour.view(), c.colour);
    }
}

// A cleared screen starts a new page, so the next listing gets a whole page before "More:".
TEST_F(Paging, ClearScreenStartsANewPage) {
    // Only ordinary counts, here 0, 20 and 999, go back to 1. The special values stay, since a
    // clear inside a stopped or cut display would otherwise set it going again.
    struct Case {
        std::int16_t before, after;
    } cases[] = {
        {0, 1},
        {20, 1},
        {999, 1},
        {stopped_count, stopped_count},
        {cut_count, cut_count},
        {non_stop_count, non_stop_count},
        {logoff_count, logoff_count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        output.line_count = c.before;
        clear_screen();
        EXPECT_EQ(output.line_count, c.after);
    }
}

TEST_F(Paging, NonStopSuffixOfACommandLine) {
    // The suffix needs a blank or a semicolon before it, so "ANS" stays whole, and it has to end
    // the line, so "A NS B" does too. What remains is stacked in capitals.
    struct Case {
        const char* typed;
        const char* stacked;
        bool non_stop;
    } cases[] = {
        {"play ns\r", "PLAY", true},         {"A;NS\r", "A", true},
        {"X NS Y NS\r", "X NS Y NS", false},  // an earlier " NS" blocks the suffix
        {"A NS B\r", "A NS B", false},       {"ANS\r", "ANS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dev.caller_types(c.typed);
        get_command();
        EXPECT_EQ(keys.stacked_input.view(), c.stacked);
        // The count is not reset between cases, so "X NS Y NS", coming after a case that switched
        // to non-stop, also shows that get_command itself ends the earlier non-stop.
        EXPECT_EQ(output.line_count == non_stop_count, c.non_stop);
    }
}

TEST_F(Paging, NonStopSuffixAtAPromptDoesNotSwitchPagingOff) {
    output.line_count = 24;
    dev.caller_types("y ns\r");
    EXPECT_FALSE(more_check());
    // A bare "ns" at this prompt means non-stop, but after "y" it is dropped: the listing goes on
    // and a normal new page begins.
    EXPECT_EQ(output.line_count, 1);

    dev.caller_types("x ns\r");
    press_enter();
    EXPECT_EQ(output.line_count, 1);
    EXPECT_EQ(keys.stacked_input.view(), "X");  // kept as a typed-ahead answer
}

TEST_F(Paging, AskErasesItsPromptAfterTheAnswer) {
    dev.caller_types("ab\r");
    ask("Name:", "(Enter)? ");
    EXPECT_EQ(keys.stacked_input.view(), "AB");
    // The question, one blank, the choices and the answer are blanked out, and nothing more.
    const std::string shown = "Name: (Enter)? ab";
    // The shown text is 5 + 1 + 9 + 2 = 17 characters. The return in front of the blanks makes
    // their number exact, so an erasure of 16 or 18 would fail.
    EXPECT_TRUE(dev.line_out.ends_with("\r" + std::string(shown.size(), ' ') + "\r"))
        << dev.line_out;
}

TEST_F(Paging, PauseOnlyWhilePaging) {
    // A pause needs a non-expert caller, no second G and an ordinary count above 1. At 1 a page
    // has just begun and there is nothing to read yet; 999 still counts as paging and 1000 does
    // not.
    struct Case {
        char expert;
        std::int16_t line_count;
        bool second_g;
        bool shown;
    } cases[] = {
        {'N', 5, false, true},  {'N', 999, false, true},   {'Y', 5, false, false},
        {'N', 1, false, false}, {'N', 1000, false, false}, {'N', 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line_count);
        host.user_record.set_byte(user_field::expert, static_cast<std::uint8_t>(c.expert));
        run.mode_second_g = c.second_g;
        output.line_count = c.line_count;
        dev.line_out.clear();
        dev.caller_types("\r");
        pause_if_paging();
        EXPECT_EQ(count_of(dev.line_out, "Press (Enter) to continue:"), c.shown ? 1 : 0);
        dev.line_in.clear();
    }
}

TEST_F(Paging, SecondGModeNeverPromptsButPressEnterStillAsks) {
    run.mode_second_g = true;
    EXPECT_EQ(listing(100), 0);
    EXPECT_EQ(prompts(), 0);
    dev.caller_types("\r");
    // Unlike pause_if_paging, this one asks whatever the mode is.
    press_enter();
    EXPECT_EQ(count_of(dev.line_out, "Press (Enter) to continue:"), 1);
}

TEST_F(Paging, CtrlKCutsTheListingUntilTheNextLineEditor) {
    flush_output();
    put_text("rest of the display");
    EXPECT_TRUE(more_check());
    EXPECT_EQ(prompts(), 0);
    // The cut is shown to the caller as ^K and a line end; the text put after it gets no prompt.
    EXPECT_NE(dev.line_out.find("^K\r\n"), std::string::npos);
    dev.caller_types("\r");
    Text<255> line;
    get_line(line, 10);
    EXPECT_EQ(output.line_count, 1);
    EXPECT_FALSE(more_check());
}

TEST_F(Paging, LogoffPendingStopsAllButTheLogoffScreen) {
    // With a logoff pending, ordinary output stops even in non-stop mode. The logoff screen goes
    // on at any count outside the cut range, which cut_count + 1 shows to be a range and not one
    // value. A lost carrier stops it for a remote caller only, as a local login has no carrier to
    // lose.
    struct Case {
        const char* what;
        bool logoff_screen;
        std::int16_t line_count;
        bool carrier;
        bool local_login;
        bool stop;
    } cases[] = {
        {"logoff screen", true, logoff_count, true, false, false},
        {"logoff screen after @CLS@", true, 1, true, false, false},
        {"logoff screen after $NONSTOP$", true, non_stop_count, true, false, false},
        {"logoff screen, local", true, logoff_count, false, true, false},
        {"logoff screen, carrier gone", true, logoff_count, false, false, true},
        {"logoff screen, caller's Ctrl-K", true, cut_count + 1, true, false, true},
        {"ordinary count", false, 1, true, false, true},
        {"caller's non-stop", false, non_stop_count, true, false, true},
    };
    run.logoff_pending = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paging.logoff_screen = c.logoff_screen;
        output.line_count = c.line_count;
        dev.carrier = c.carrier;
        output.local_login = c.local_login;
        EXPECT_EQ(more_check(), c.stop);
    }
    EXPECT_EQ(prompts(), 0);
}

// The goodbye command: logoff processing shows the board's logoff screen in full to a caller
// who is still there, and does not wait on one who has gone.
class LogoffScreen : public Paging {
protected:
    std::filesystem::path dir;

    // The base SetUp goes first, because its reset would undo the logoff settings made here. Forty
    // lines are more than the page of 23, so paging left on by mistake would show as a prompt.
    void SetUp() override {
        Paging::SetUp();
        dir = testing_support::make_temp_dir("zor-logoff");
        std::ofstream out(dir / "LOGOFF", std::ios::binary);
        for (int i = 1; i <= 40; ++i) out << "Goodbye line " << i << "\r\n";
        // Closed here so that the text is on disk before logoff_processing opens the file.
        out.close();
        savestr(host.board_setup.logoff_display, (dir / "LOGOFF").string());
        run.logoff_pending = true;
        run.mode_letter = 'G';
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(LogoffScreen, ShownInFullAfterGoodbye) {
    logoff_processing();
    EXPECT_NE(dev.line_out.find("Goodbye line 1\r\n"), std::string::npos);
    EXPECT_NE(dev.line_out.find("Goodbye line 40\r\n"), std::string::npos);
    EXPECT_EQ(prompts(), 0);
}

// Macros that clear, pause or switch paging off do not cut the logoff screen or stop it.
TEST_F(LogoffScreen, RunsToItsEndWhateverItsMacrosDo) {
    for (const char* first : {"@CLS@", "@MORE@", "$NONSTOP$", "@CLS@@MORE@$NONSTOP$"}) {
        SCOPED_TRACE(first);
        std::ofstream out(dir / "LOGOFF", std::ios::binary);
        out << first << "Goodbye line 0\r\n";
        for (int i = 1; i <= 40; ++i) out << "Goodbye line " << i << "\r\n";
        out.close();
        dev.line_out.clear();
        // Set again for each macro, so that no pass depends on what the previous logoff left in
        // the flag.
        run.logoff_pending = true;
        logoff_processing();
        EXPECT_NE(dev.line_out.find("Goodbye line 40\r\n"), std::string::npos) << dev.line_out;
        EXPECT_EQ(prompts(), 0);
        // Nobody presses Enter in this test, so a pause asked for by @MORE@ has to be skipped and
        // not just answered.
        EXPECT_EQ(count_of(dev.line_out, "Press (Enter)"), 0);
        EXPECT_FALSE(paging.logoff_screen);
    }
}

TEST_F(LogoffScreen, NotShownOnceTheCarrierIsGone) {
    dev.carrier = false;
    logoff_processing();
    EXPECT_EQ(dev.line_out.find("Goodbye"), std::string::npos);
    // The fake clock has hardly moved, which shows that nothing waited for output to drain to a
    // caller who has left.
    EXPECT_LT(dev.now, 1000);
}

}  // namespace
