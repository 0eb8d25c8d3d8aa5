/*
 * These tests drive the caller log and the logoff against scripted devices, then read back what
 * landed in the files of the fixture's directory and on the caller's line. The first group writes
 * single log lines through the log's own calls. The second logs a caller on at a chosen time,
 * moves the clock and runs the whole logoff, checking the user record, the log and the files left
 * for the host. Settings travel through shared globals such as host, run and output, and the log
 * is appended to, so looping tests delete CALLER before each case.
 */
#include "zorvane/lifecycle/caller_log.h"

#include "time_fixture.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/logoff.h"
#include "zorvane/util/clock.h"

namespace {

using namespace zorvane;
namespace fs = std::filesystem;
using time_testing::count_of;
using time_testing::pad;
using time_testing::read_file;

class CallerLog : public time_testing::RemoteCall {};

// A log line holds exactly 62 characters. log_raw uses all of them, while log_line puts six spaces
// in front and so has room for 56: of the 60 d's four are cut, and an empty raw line becomes 62
// blanks.
TEST_F(CallerLog, LinesArePaddedOrCutTo62) {
    const std::string a62(62, 'a'), b62(62, 'b'), long_text(200, 'c');
    log_raw(a62);
    log_raw(b62 + "12345678");
    log_raw("");
    log_line(std::string(60, 'd'), false);
    log_line(long_text, false);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{a62, b62, std::string(62, ' '),
                                                     "      " + std::string(56, 'd'),
                                                     "      " + std::string(56, 'c')}));
    EXPECT_EQ(dev.line_out, "");  // nothing shown without the show flag
}

// The host's own line must survive, so the log is extended and not rewritten. The macro is
// expanded before padding, which keeps the stored line at its fixed width.
TEST_F(CallerLog, AppendsToWhatTheLogHolds) {
    std::ofstream(dir / "CALLER", std::ios::binary) << pad("HOST LINE") << "\r\n";
    log_line("Operator Paged at @SYSTIME@", false);
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{pad("HOST LINE"), pad("      Operator Paged at 14:05")}));
}

// The six-space indent belongs to the log alone; the caller sees the text from the first column,
// after the colour sequence.
TEST_F(CallerLog, ShownLinesAreWhiteOnTheirOwnLine) {
    output.graphics_mode = true;
    log_line("Sysop CHAT active", true);
    EXPECT_EQ(dev.line_out, "\x1b[1;37mSysop CHAT active\r\n");
    EXPECT_EQ(log_lines(), std::vector<std::string>{pad("      Sysop CHAT active")});
}

// Silently: no DOS error line on the screen and no pause.
TEST_F(CallerLog, NoLogOrAnUnopenableLogDropsTheLine) {
    // The fake clock advances when something waits, so an unchanged time proves that there was no
    // pause.
    const std::int64_t before = dev.now;
    // Three ways to have no usable log: no name at all, a parent directory that does not exist,
    // and a name that is itself a directory.
    for (const fs::path& name : {fs::path(), dir / "missing" / "CALLER", dir}) {
        savestr(run.caller_log_name, name.string());
        log_line("dropped", false);
    }
    EXPECT_EQ(dev.now, before);
    EXPECT_EQ(dev.console_out.find("DOS error"), std::string::npos) << dev.console_out;
    EXPECT_FALSE(fs::exists(dir / "CALLER"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// /dev/full can be opened but refuses every write for lack of space, so this reaches the write
// error, which ends the program, and not the silent open failure.
TEST_F(CallerLog, AFailedWriteIsRunTimeError101ExceptOnTheFatalPath) {
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);  // the fatal path leaves its error log here
    savestr(run.caller_log_name, "/dev/full");
    // While this flag is set a failed write is swallowed; cleared, the same failure must end the
    // program with code 99.
    fatal.running = true;
    EXPECT_NO_THROW(log_line("ignored", false));
    fatal.running = false;
    try {
        log_line("lost", false);
        // Reached only if no exit was thrown. It records the failure without returning, so the
        // working directory is still restored below.
        ADD_FAILURE() << "a failed log write went unnoticed";
    } catch (const testing_support::ProgramExit& e) {
        EXPECT_EQ(e.code, 99);
    }
    fs::current_path(cwd);
    EXPECT_NE(dev.line_out.find("Runtime error: 101"), std::string::npos) << dev.line_out;
}

// The switch is text: "-1" is on and " 0" is off. A single failed byte turns off both it and
// printer_on, and a printer that works again does not bring the copy back.
TEST_F(CallerLog, PrinterCopyUntilItTimesOut) {
    host.pcboard_sys_image.set_text(sys_field::printer_switch, "-1");
    host.board_setup.printer_number = 1;
    log_line("first", false);
    EXPECT_EQ(dev.printer_out, "      first\r\n");

    output.printer_on = true;
    dev.printer_fails = true;
    log_line("second", false);
    EXPECT_EQ(host.pcboard_sys_image.text(sys_field::printer_switch), " 0");
    EXPECT_FALSE(output.printer_on);
    dev.printer_fails = false;
    log_line("third", false);
    EXPECT_EQ(dev.printer_out, "      first\r\n");  // switched off for the rest of the call
    EXPECT_EQ(log_lines().size(), 3u);              // the log itself is unaffected

    // Called directly, print_text ignores the switch that is now off and depends on the printer
    // number; it sends at most 128 characters. The 13 below is "      first" (11) plus CR and LF.
    print_text(std::string(200, 'p'));
    EXPECT_EQ(dev.printer_out, "      first\r\n" + std::string(128, 'p'));
    host.board_setup.printer_number = 0;
    print_text("none");
    EXPECT_EQ(dev.printer_out.size(), 13u + 128u);
}

TEST_F(CallerLog, ExitLines) {
    struct Case {
        bool multi_node;
        char mode;
        const char* off_line;
    } cases[] = {
        {true, 'G', "08-10-90 (14:30) (2) JOHN $DISP-X Off Automatically"},
        {false, '-', "08-10-90 (14:30)  JOHN $DISP-X Off Abnormally"},
    };
    // This second device takes over from the fixture's until the test ends, so the output has to
    // be looked for in on_the_day and not in dev.
    testing_support::FakeDevice on_the_day(1990, 8, 10, 14, 30);
    host.full_name = "JOHN $DISP-X";  // a caller's name is never taken for a macro
    savestr(host.board_setup.node_id, "2");
    // The mode letter chooses the closing word, G for "Automatically" and - for "Abnormally".
    // Without multi-node the "(2)" goes but both spaces around it stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off_line);
        fs::remove(dir / "CALLER");
        on_the_day.line_out.clear();
        host.board_setup.multi_node = c.multi_node;
        run.mode_letter = c.mode;
        write_exit_lines(25);
        EXPECT_EQ(log_lines(),
                  (std::vector<std::string>{pad("      Minutes Used: 25"), pad(c.off_line),
                                            std::string(separator_line)}));
        EXPECT_NE(on_the_day.line_out.find("\r\nMinutes Used: 25\r\n"), std::string::npos);
    }
}

class Logoff : public time_testing::RemoteCall {
protected:
    // References to the live records in host, so what a test sets through them is what the logoff
    // reads and changes.
    UserRecord& user = host.user_record;
    PcboardSys& sys = host.pcboard_sys_image;

    void SetUp() override {
        RemoteCall::SetUp();
        host.full_name = "MARY JONES";
    }
    // The logon time is also stored as text because the logoff copies it into the user's
    // last_time_on.
    void logon(int hour, int minute) {
        logon_at(hour, minute);
        sys.set_text(sys_field::logon_time, std::string(time_text().view()));
    }
};

// Both ends of the call count, so 14:05 to 14:30 is logged as 26 minutes. The credit changes only
// the day's usage: 26 - 10 = 16 is added to 30, and a negative credit adds. The sum is held
// between 0 and 32767: 32700 + 26 + 100 would be 32826. Across midnight 21 minutes are logged, but
// only the 11 since midnight are charged, and the previous day's 30 are dropped.
TEST_F(Logoff, ChargesTheMinutes) {
    struct Case {
        const char* what;
        int logon_h, logon_m, off_h, off_m;
        int credit;
        bool same_day;
        int minutes_today_before, logged, minutes_today_after;
    } cases[] = {
        {"across midnight: the day's share counts from midnight", 23, 50, 0, 10, 0, false, 30, 21,
         11},
        {"a new day, minus the credit", 23, 50, 0, 10, 5, false, 30, 21, 6},
        {"25 minutes with 10 won", 14, 5, 14, 30, 10, true, 30, 26, 30 + 16},
        {"time lost raises the day's usage", 14, 5, 14, 30, -10, true, 0, 26, 36},
        {"a win of more than the day's usage leaves 0, not less", 14, 5, 14, 5, 5, true, 0, 1, 0},
        {"the largest credit leaves 0 too", 14, 5, 14, 5, 32767, true, 0, 1, 0},
        {"a day's usage stops at the field's top", 14, 5, 14, 30, -100, true, 32700, 26, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "CALLER");
        logon(c.logon_h, c.logon_m);
        user.set_word(user_field::minutes_today, static_cast<std::int16_t>(c.minutes_today_before));
        sys.set_word(sys_field::credit, static_cast<std::int16_t>(c.credit));
        // The clock only moves forward, so 0:10 after a logon at 23:50 falls on the next day.
        dev.set_time_of_day(c.off_h, c.off_m);
        // Read after the clock has moved, so that it is the date of the logoff; the fixed date
        // makes the last call belong to another day.
        user.set_text(user_field::last_date_on, c.same_day ? date_yymmdd().view() : "050101");

        logoff_processing();
        EXPECT_EQ(user.word(user_field::minutes_today), c.minutes_today_after);
        EXPECT_EQ(user.text(user_field::last_date_on), date_yymmdd().view());
        EXPECT_EQ(user.text(user_field::last_time_on), sys.text(sys_field::logon_time));
        const std::vector<std::string> lines = log_lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], pad("      Minutes Used: " + std::to_string(c.logged)));
    }
}

// Q or a word beginning with it, left in the stacked input, suppresses the display file; the three
// log lines are written either way.
TEST_F(Logoff, QuietSkipsTheLogoffScreenButNotTheLog) {
    std::ofstream(dir / "LOGOFF", std::ios::binary) << "SEE YOU SOON\r\n";
    savestr(host.board_setup.logoff_display, (dir / "LOGOFF").string());
    for (const char* stacked : {"", "Q", "QUICK"}) {
        SCOPED_TRACE(stacked);
        fs::remove(dir / "CALLER");
        dev.line_out.clear();
        keys.stacked_input = stacked;
        logon(14, 0);
        logoff_processing();
        EXPECT_EQ(dev.line_out.find("SEE YOU SOON") != std::string::npos, *stacked == '\0')
            << dev.line_out;
        EXPECT_EQ(log_lines().size(), 3u);
    }
}

// ENDPCB depends on the flag as it stood before the logoff. With a blank flag the board setting
// turns it to X, yet no ENDPCB is made in that same logoff.
TEST_F(Logoff, SysopNextFlagAndEndpcb) {
    struct Case {
        char flag_before;
        bool line_78;
        bool endpcb;
        char flag_after;
    } cases[] = {{'X', false, true, 'X'}, {' ', true, false, 'X'}, {' ', false, false, ' '}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.flag_before << "' line 78 " << c.line_78);
        // A file left by the previous case would hide a missing or an unwanted ENDPCB.
        fs::remove(dir / "ENDPCB");
        sys.set_byte(sys_field::sysop_next, static_cast<std::uint8_t>(c.flag_before));
        host.board_setup.sysop_next_at_logoff = c.line_78;
        logon(14, 0);
        logoff_processing();
        EXPECT_EQ(fs::exists(dir / "ENDPCB"), c.endpcb);
        if (c.endpcb) {
            EXPECT_EQ(fs::file_size(dir / "ENDPCB"), 0u);
        }
        EXPECT_EQ(sys.ch(sys_field::sysop_next), c.flag_after);
    }
}

// At 14:29 the event is one minute off, well inside the margin of 5, and still must not run; at
// 14:35 it is due. The content then moves: EVENT.BAT holds it and EVENT.SYS is gone.
TEST_F(Logoff, DueEventHandsEventSysOverAsEventBat) {
    std::ofstream(dir / "EVENT.SYS", std::ios::binary) << "nightly\r\n";
    host.board_setup.event_active = true;
    host.board_setup.event_time = "14:30";
    host.board_setup.event_margin = 5;
    logon(14, 0);

    dev.set_time_of_day(14, 29);
    logoff_processing();
    EXPECT_FALSE(caller_log.event_ran);
    EXPECT_TRUE(fs::exists(dir / "EVENT.SYS"));
    EXPECT_EQ(count_of(log_text(), "Scheduled Event"), 0);

    // Dropping the first logoff's lines lets the count below cover the second alone: the usual
    // three, then the event line and another separator.
    fs::remove(dir / "CALLER");
    dev.set_time_of_day(14, 35);
    logoff_processing();
    EXPECT_TRUE(caller_log.event_ran);
    EXPECT_FALSE(fs::exists(dir / "EVENT.SYS"));
    EXPECT_EQ(read_file(dir / "EVENT.BAT"), "nightly\r\n");
    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], pad("      Scheduled Event ran at 14:35"));
    EXPECT_EQ(lines[4], separator_line);
}

}  // namespace
