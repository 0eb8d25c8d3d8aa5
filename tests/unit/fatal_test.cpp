// The fatal path: the error log, the local screen, the caller log, the fifteen-second prompt,
// exit code 99; the record operations' failure texts; run-time errors.
#include "zorvane/lifecycle/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/output.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/util/saved_text.h"

namespace {

using namespace zorvane;
using files_testing::FilesTest;
namespace fs = std::filesystem;

// Drives the path that ends the door on an error and checks the traces it leaves: the error log,
// the screen, the caller log, the text sent to the caller and exit code 99. A test sets shared
// state such as host, run, output, com and dev, passes the failing call to ends(), and reads the
// traces once control is back. The error log is appended to and the screen text piles up, so a
// test that compares several cases clears them in between. Time is read from dev.now in
// milliseconds.
class Fatal : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        run.program_name = "Zorvane";
        run.kit_version = "3.3 of 06-27-90";
        host.full_name = "MARY JONES";
        host.pcboard_sys_image.set_text(sys_field::display_switch, "-1");
        // five 400-byte records, record i filled with the byte i + 1
        std::string users;
        // The fill byte tells the records apart, and the size of 5 * 400 = 2000 bytes is what the
        // expected texts show as P=2,000 and EOF=5.
        for (int i = 0; i < 5; ++i) users += std::string(400, static_cast<char>(i + 1));
        write_file("USERS", users);
    }
    // Runs what should end on the fatal path; the exit code, or -1 when it came back.
    int ends(const std::function<void()>& what) { return testing_support::exit_code_of(what); }
    // Splits at CR LF only. A tail without that ending comes back marked "unterminated: ", so a
    // line whose end was never written fails the comparison instead of passing as a good one.
    std::vector<std::string> error_log() {
        std::vector<std::string> lines;
        const std::string log = read_file("$door.err");
        for (std::size_t at = 0; at < log.size();) {
            const std::size_t end = log.find("\r\n", at);
            if (end == std::string::npos) {
                lines.push_back("unterminated: " + log.substr(at));
                break;
            }
            lines.push_back(log.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    // Looks through all the text since console_out was last cleared, so a check that something is
    // absent needs a clear before it.
    bool screen_has(const std::string& text) const {
        return dev.console_out.find(text) != std::string::npos;
    }
};

TEST_F(Fatal, EachErrorAppendsTwoLinesToTheErrorLog) {
    EXPECT_EQ(ends([] { fatal_error("first"); }), 99);
    EXPECT_EQ(ends([] { fatal_error("second"); }), 99);
    const std::vector<std::string> lines = error_log();
    // Stops here on a short log, since the lines are reached by index below.
    ASSERT_EQ(lines.size(), 4u);
    // No board is loaded here: no node to name.
    const std::regex heading(R"(03-09-05 14:05 MARY JONES in Zorvane 3\.3 of 06-27-90)");
    EXPECT_TRUE(std::regex_match(lines[0], heading)) << lines[0];
    EXPECT_EQ(lines[1], " Error: first");
    EXPECT_TRUE(std::regex_match(lines[2], heading)) << lines[2];
    EXPECT_EQ(lines[3], " Error: second");
}

// Record numbers start at 0. Number 5 begins exactly at the end, 5 * 400 = 2000, so the read is
// tried and fails for want of bytes; number 6 lies past the end and is refused as beyond EOF, for
// reading and for writing. /dev/full opens like a file but refuses writes for lack of space, which
// gives the short write.
TEST_F(Fatal, RecordFailuresNameTheFileAndTheFigures) {
    const std::string users = path("USERS");
    struct Case {
        const char* what;
        std::function<void()> action;
        std::string text;
    };
    char record[400];
    const Case cases[] = {
        {"read of the record past the end", [&] { fetch_record(users, 5, record, 400); },
         "Error: READ FAILURE, FN=" + users + " B=400 N=0 P=2,000"},
        {"read beyond the end", [&] { fetch_record(users, 6, record, 400); },
         "Error: ATTEMPTED READ BEYOND EOF, FN=" + users + " N=6 EOF=5"},
        {"write beyond the end", [&] { store_record(users, 6, record, 400); },
         "Error: ATTEMPTED WRITE BEYOND EOF, FN=" + users + " N=6 EOF=5"},
        {"fetch of a missing file", [&] { fetch_record(path("NONE"), 0, record, 400); },
         "Error: [9,999] Can't open: " + path("NONE") + " (No such file or directory)"},
        {"store to a missing file", [&] { store_record(path("NONE"), 0, record, 400); },
         "Error: [9,998] Can't open: " + path("NONE") + " (No such file or directory)"},
        {"short write", [&] { write_exact(open_or_fail("/dev/full", 2, 1), record, 128); },
         "Error: WRITE FAILURE, FN=/dev/full AX=0 CX=128 (No space left on device)"},
    };
    for (const Case& c : cases) {
        // Errors are appended, so without this the second case would find four lines and compare
        // the first case's text.
        fs::remove(dir_ / "$door.err");
        dev.console_out.clear();
        EXPECT_EQ(ends(c.action), 99) << c.what;
        const std::vector<std::string> lines = error_log();
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[1], " " + c.text) << c.what;
        EXPECT_TRUE(screen_has(c.text)) << c.what;
        EXPECT_FALSE(screen_has("DOS error")) << c.what;  // a missing file is silent
    }
}

// The counterpart of the failures above: a write to record 5, just at the end, is allowed and
// makes the file one record longer, while a read there fails.
TEST_F(Fatal, RecordsWithinTheFileAndOneAtItsEndAreFine) {
    char record[400];
    fetch_record(path("USERS"), 4, record, 400);
    EXPECT_EQ(record[0], 5);
    EXPECT_EQ(record[399], 5);
    const std::string sixth(400, 'S');
    store_record(path("USERS"), 5, sixth.data(), 400);
    const std::string users = read_file("USERS");
    // Six records of 400 bytes. The store must neither leave a gap nor write over record 4.
    ASSERT_EQ(users.size(), 2400u);
    EXPECT_EQ(users.substr(2000), sixth);
}

TEST_F(Fatal, TextIsCutTo128AfterTheBells) {
    const std::string long_text(200, 'L');
    EXPECT_EQ(ends([&] { fatal_error(long_text); }), 99);
    // The limit applies to the text alone; the " Error: " before it isn't counted in the 128.
    EXPECT_EQ(error_log().at(1), " Error: " + std::string(128, 'L'));
    // The bells go to the screen only; the log line above has none.
    EXPECT_TRUE(dev.console_out.starts_with("\a\a\r\n"));
}

TEST_F(Fatal, ScreenCallerLogAndNotice) {
    savestr(run.caller_log_name, path("CALLER"));
    // The notice that the door returns to the system belongs to a remote caller, so it must appear
    // in the second round and be absent in the first. The rest of the screen is the same for both.
    for (const bool local : {true, false}) {
        output.local_login = local;
        dev.console_out.clear();
        EXPECT_EQ(ends([] { fatal_error("boom"); }), 99);
        EXPECT_TRUE(screen_has("MARY JONES in Zorvane 3.3 of 06-27-90\r\n"));
        EXPECT_TRUE(screen_has("Error: boom"));
        EXPECT_TRUE(screen_has("(15 second delay) Press (Enter): \a\a"));
        EXPECT_EQ(screen_has("Fatal Error!  Returning to system..."), !local);
    }
    // Read once after both rounds, so it shows that the error reached the caller log but not in
    // which round.
    EXPECT_NE(read_file("CALLER").find("      Error: boom"), std::string::npos);
}

TEST_F(Fatal, TheDelayPromptWaitsFifteenSecondsUnlessALocalKeyEndsIt) {
    EXPECT_EQ(ends([] { fatal_error("slow"); }), 99);
    // The upper bound matters as well: it shows that nothing else on the path takes as much as a
    // second more.
    EXPECT_GE(dev.now, 15000);
    EXPECT_LT(dev.now, 16000);
    const std::int64_t before = dev.now;
    // The key is queued before the prompt starts and is not Enter, so any wait for Enter alone
    // would run the full time and fail the check below.
    dev.sysop_types("x");
    delay_prompt();
    EXPECT_LT(dev.now - before, 200);
}

// Without a console nobody can press a key or read the screen: no wait, and the two lines
// also go to standard error for the host's log.
TEST_F(Fatal, WithoutAConsoleNoWaitAndTheLinesGoToStandardError) {
    dev.console = false;
    EXPECT_EQ(ends([] { fatal_error("headless"); }), 99);
    EXPECT_LT(dev.now, 1000);
    EXPECT_FALSE(screen_has("(15 second delay)"));
    const std::vector<std::string> lines = error_log();
    ASSERT_EQ(lines.size(), 2u);
    // The same two lines as in the log, but ended by LF instead of CR LF.
    EXPECT_EQ(dev.error_out, lines[0] + "\n" + lines[1] + "\n");
}

// Before com_init the carrier means nothing: no "Carrier Lost ..." and no second of grace.
// Where the board names a line, it is opened so that the caller gets the notice.
TEST_F(Fatal, AnErrorBeforeTheLineIsOpened) {
    struct Case {
        const char* what;
        int port;
        bool carrier;
        bool notice_sent;
    } cases[] = {
        {"no port known yet, no carrier read", 0, false, false},
        {"a port on the board", 1, true, true},
    };
    savestr(run.caller_log_name, path("CALLER"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "CALLER");
        // The case before may have opened the line, and that state would make this error look like
        // one after com_init.
        com = {};
        dev.line_out.clear();
        dev.carrier = c.carrier;
        dev.now = 0;
        // Leaves out the fifteen-second prompt, so the limit of 1000 below measures only time
        // spent on the carrier.
        dev.console = false;
        output.local_login = false;
        run.mode_letter = '-';
        host.board_setup.port_number = c.port;
        EXPECT_EQ(ends([] { fatal_error("early"); }), 99);
        EXPECT_LT(dev.now, 1000);
        const std::string log = read_file("CALLER");
        EXPECT_EQ(log.find("Carrier Lost"), std::string::npos) << log;
        EXPECT_NE(log.find("Error: early"), std::string::npos) << log;
        // The text must reach the line itself, not just the screen; with port 0 there is no line
        // to open and nothing is sent.
        EXPECT_EQ(dev.line_out.find("Fatal Error!  Returning to system...") != std::string::npos,
                  c.notice_sent);
    }
}

// Write failures inside the fatal path do not stop it: it still ends with its log lines
// and its prompt.
TEST_F(Fatal, AFailingCallerLogDoesNotStopThePath) {
    savestr(run.caller_log_name, "/dev/full");
    EXPECT_EQ(ends([] { fatal_error("disk trouble"); }), 99);
    EXPECT_EQ(error_log().size(), 2u);
    EXPECT_TRUE(screen_has("(15 second delay)"));
}

TEST_F(Fatal, ASecondErrorWhileThePathRunsEndsAtOnce) {
    // Set by hand to stand for an error raised inside the path. Both ways in must then leave at
    // once with 99, without a log or a screen line, or a failure there could call itself again.
    fatal.running = true;
    EXPECT_EQ(ends([] { fatal_error("again"); }), 99);
    EXPECT_EQ(ends([] { runtime_error(101); }), 99);
    EXPECT_FALSE(exists("$door.err"));
    EXPECT_EQ(dev.console_out, "");
}

// The place is printed as two hexadecimal numbers of four digits, leading zeros kept. Called
// without a place, runtime_error() gives the line of its caller as the second number.
TEST_F(Fatal, RuntimeErrorsNameTheirPlace) {
    EXPECT_EQ(ends([] { runtime_error_exit(106, 0x0123, 0x04A5); }), 99);
    EXPECT_EQ(error_log().at(1), " Runtime error: 106 PC=0123:04A5");
    EXPECT_FALSE(dev.console_out.starts_with("\a"));  // no bells, no "Error: "

    fs::remove(dir_ / "$door.err");
    const int line = __LINE__ + 1;
    EXPECT_EQ(ends([] { runtime_error(2); }), 99);
    // Four digits and the closing NUL.
    char offset[5];
    std::snprintf(offset, sizeof offset, "%04X", line);
    const std::string text = error_log().at(1);
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"( Runtime error: 2 PC=[0-9A-F]{4}:)" + std::string(offset))))
        << text;
}

// A file's run-time error names the file as the door named it, the path really tried when
// that reads differently, and the system's reason.
TEST_F(Fatal, RuntimeErrorsOfFilesNameTheFileAndTheReason) {
    struct Case {
        const char* what;
        std::function<void()> action;
        std::string tail;
    } cases[] = {
        {"a write to a full disk",
         [] {
             TextFile f;
             bind_text_file(f, "/dev/full");
             text_open_write(f);
             // 300 characters that the device refuses. The error may come up at the write or at
             // the checked close, and the test accepts either, as it compares only the name and
             // the reason.
             text_write_line(f, std::string(300, 'x'));
             text_close_checked(f);
         },
         "on /dev/full (No space left on device)"},
        {"an open of a DOS name",
         [] {
             TextFile f;
             bind_text_file(f, "SUB\\MISSING.CFG");
             // The failure is taken straight after the open, before another file call could
             // replace it.
             if (text_open_read(f) != 0) runtime_error(2, file_layer.last_failure);
         },
         "on SUB\\MISSING.CFG = " + path("SUB/MISSING.CFG") + " (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "$door.err");
        EXPECT_EQ(ends(c.action), 99);
        const std::string text = error_log().at(1);
        EXPECT_TRUE(text.starts_with(" Runtime error: ")) << text;
        // The nine characters after "PC=" are the place, 4 + 1 + 4. They are copied from the text
        // itself, so this checks that the file's name follows the place directly, not which place
        // it is.
        EXPECT_TRUE(text.ends_with(" PC=" + text.substr(text.find("PC=") + 3, 9) + " " + c.tail))
            << text;
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// The handler turns a failed allocation into the fatal path where std::bad_alloc would otherwise
// be thrown. It is left out under AddressSanitizer, whose own allocator by default stops the
// program on such a size.
TEST_F(Fatal, HeapExhaustionIsRuntimeError203) {
    const std::new_handler previous = std::set_new_handler(heap_exhausted);
    // 2 to the power 62 bytes is more than a process can get. volatile keeps the compiler from
    // working with the size in advance.
    volatile std::size_t huge = std::size_t{1} << 62;
    const int code = ends([&] { ::operator delete(::operator new(huge)); });
    // The handler is global to the process, so it is put back before the checks; later tests would
    // otherwise run with it.
    std::set_new_handler(previous);
    EXPECT_EQ(code, 99);
    EXPECT_TRUE(error_log().at(1).starts_with(" Runtime error: 203 PC="));
}
#endif

}  // namespace
