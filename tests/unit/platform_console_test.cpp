// The local console (never the caller's line), the sysop shell and the printer of the real
// device, on real ptys, FIFOs and files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "unit/platform_test_util.h"
#include "zorvane/platform/real_device.h"

namespace {

using namespace zorvane::platform;
using platform_test::cpu_ms;
using platform_test::Env;
using platform_test::in_child;
using platform_test::now_ms;
using platform_test::Pty;

// Who is who in one run, each case in a child process of its own (standard input and output,
// the session and the controlling terminal differ per case).
struct ConsoleCase {
    const char* name;
    bool line_on_stdio;   // the door's standard input and output are the caller's pty
    const char* ctty;     // the controlling terminal: "line", "other" or nullptr (none)
    const char* console;  // "line", "other", "/dev/tty" or nullptr (unset)
    bool comdev_late;     // COMDEV is set only after the console was opened
    // Expected answer of present() once the line is attached.
    bool present;
};
// GoogleTest finds this by its argument type and prints the case's name in messages; otherwise it
// would dump the bytes of the struct.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class PlatformConsoleChoice : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(PlatformConsoleChoice, IsNeverTheCallersLine) {
    const ConsoleCase c = GetParam();
    Pty line, other;
    // The child returns 1 for a console and 0 for none. The values 20, 21 and 22 name a
    // preparation step that failed, so a broken setup can't be taken for a missing console.
    int result = in_child([&] {
        // A terminal can become the controlling one only for a session leader that has none yet,
        // hence setsid before the ioctl.
        if (c.ctty) {
            ::setsid();
            const std::string& tty = std::string(c.ctty) == "line" ? line.path : other.path;
            int fd = ::open(tty.c_str(), O_RDWR);
            if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) return 20;
        }
        // When the door does not run on stdio, its own terminal is the other pty. That gives the
        // cases without a named console a terminal that is not the caller's.
        int own = c.line_on_stdio ? line.slave : other.slave;
        ::dup2(own, 0);
        ::dup2(own, 1);
        // Only "line" and "other" stand for pty paths; "/dev/tty" and "none" are passed on as they
        // are.
        std::string console = !c.console                          ? ""
                              : std::string(c.console) == "line"  ? line.path
                              : std::string(c.console) == "other" ? other.path
                                                                  : c.console;
        if (c.console)
            ::setenv("ZORCONSOLE", console.c_str(), 1);
        else
            ::unsetenv("ZORCONSOLE");
        std::string comdev = c.line_on_stdio ? "stdio" : line.path;
        if (c.comdev_late)
            ::unsetenv("COMDEV");
        else
            ::setenv("COMDEV", comdev.c_str(), 1);
        auto d = make_real_device();
        // With COMDEV unset nothing ties the pty to the caller, so the console must first be
        // present. Once COMDEV names that same pty, attach has to take the console away again,
        // which turns the final answer to 0.
        if (c.comdev_late) {
            if (!d->console().present()) return 21;
            ::setenv("COMDEV", comdev.c_str(), 1);
        }
        if (!d->line().attach(1)) return 22;
        return d->console().present() ? 1 : 0;
    });
    EXPECT_EQ(result, c.present ? 1 : 0) << c.name;
}

// The two /dev/tty cases differ only in the controlling terminal, so comparing path names is not
// enough: the terminal behind /dev/tty must be told apart. The names become test names and must be
// unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformConsoleChoice,
    ::testing::Values(ConsoleCase{"NamedPtyIsTheLine", false, nullptr, "line", false, false},
                      ConsoleCase{"NamedPtyIsStdioLine", true, nullptr, "line", false, false},
                      ConsoleCase{"OwnTerminalIsStdioLine", true, nullptr, nullptr, false, false},
                      ConsoleCase{"DevTtyIsTheLine", false, "line", "/dev/tty", false, false},
                      ConsoleCase{"DevTtyIsAnotherTerminal", false, "other", "/dev/tty", false,
                                  true},
                      ConsoleCase{"LineKnownOnlyAtAttach", false, nullptr, "line", true, false},
                      ConsoleCase{"NamedOtherPty", false, nullptr, "other", false, true},
                      ConsoleCase{"OwnTerminalIsNotTheLine", false, nullptr, nullptr, false, true},
                      ConsoleCase{"None", false, nullptr, "none", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformConsole, KeysAndTextRawWhileInUseCookedWhenSuspended) {
    Pty line, console;
    winsize ws{};
    // An unusual height, set before the device exists, so that rows() can't be right by assuming
    // 25 or 24.
    ws.ws_row = 43;
    ws.ws_col = 80;
    ::ioctl(console.master, TIOCSWINSZ, &ws);
    Env env{{"COMDEV", line.path}, {"ZORCONSOLE", console.path}};
    auto d = make_real_device();
    ASSERT_TRUE(d->console().present());
    EXPECT_EQ(d->console().rows(), 43);
    // Ten bytes: four for the clear sequence, five letters and the newline. With the terminal's
    // output processing left on, the newline would arrive as a return and a newline.
    EXPECT_TRUE(d->console().write("\x1b[2Jhello\n", 10));
    EXPECT_EQ(console.read_master(), "\x1b[2Jhello\n");  // as they are, no CR added

    std::uint8_t buf[8];
    EXPECT_EQ(d->console().read(buf, sizeof buf), 0);  // nothing typed: no waiting
    ASSERT_EQ(::write(console.master, "\x1b[A\x03", 4), 4);
    // The deadline is a point on the monotonic clock, not a duration. The wait gives the four
    // bytes up to a second to arrive, since the read after it doesn't wait.
    d->wait(d->clock().monotonic_ms() + 1000, {false, false, true});
    EXPECT_EQ(d->console().read(buf, sizeof buf), 4);  // Ctrl-C too is just a key

    // The settings belong to the terminal and not to a descriptor, so the test's own slave
    // descriptor shows what the device has set.
    termios t;
    ::tcgetattr(console.slave, &t);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // A program run in between needs line editing, echo and Ctrl-C as a signal, so suspend brings
    // back all three flags and resume takes them away again.
    d->console().suspend();
    ::tcgetattr(console.slave, &t);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    d->console().resume();
    ::tcgetattr(console.slave, &t);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
}

TEST(PlatformConsole, AStalledTerminalDoesNotHoldUpTheDoor) {
    Pty line, console;
    Env env{{"COMDEV", line.path}, {"ZORCONSOLE", console.path}};
    auto d = make_real_device();
    ASSERT_TRUE(d->console().present());
    std::string screen(1 << 20, 'x');  // more than the pty holds; nobody reads the master
    std::int64_t t0 = now_ms();
    // Both writes report success although most of the text is lost. The first may wait a while for
    // room, but the second must not wait again, so the two together stay under 1800 ms.
    EXPECT_TRUE(d->console().write(screen.data(), screen.size()));
    EXPECT_TRUE(d->console().write(screen.data(), screen.size()));  // dropped at once
    EXPECT_LT(now_ms() - t0, 1800);
}

TEST(PlatformConsole, TheShellGetsTheConsoleAndNothingElse) {
    Pty line, console;
    Env env{{"COMDEV", line.path}, {"ZORCONSOLE", console.path}};
    auto d = make_real_device();
    // The line is attached first so that there is an open descriptor for the caller's pty which
    // the shell could inherit.
    ASSERT_TRUE(d->line().attach(1));
    ASSERT_TRUE(d->console().present());
    // run_shell doesn't return until the shell ends, so the typing has to come from another
    // thread, after a pause that lets the shell start.
    std::thread sysop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const char cmd[] = "ls -l /proc/self/fd; exit 3\n";
        [[maybe_unused]] ssize_t n = ::write(console.master, cmd, sizeof cmd - 1);
    });
    int status = d->console().run_shell("/bin/sh");
    sysop.join();
    EXPECT_EQ(status, 3);
    std::string seen = console.read_master();
    // The listing shows the target of each descriptor open in the shell's child, so the console's
    // path must be in it and the line's path must not.
    EXPECT_NE(seen.find(console.path), std::string::npos) << seen;
    EXPECT_EQ(seen.find(line.path), std::string::npos) << seen;
    termios t;
    ::tcgetattr(console.slave, &t);
    EXPECT_EQ(t.c_lflag & ICANON, 0u);  // the door has its terminal back

    // A shell that can't be started gives -1, and so does a device without a console, as the next
    // case shows.
    EXPECT_EQ(d->console().run_shell("/nonexistent/shell"), -1);
    Env none{{"ZORCONSOLE", "none"}};
    EXPECT_EQ(make_real_device()->console().run_shell("/bin/sh"), -1);
}

class PlatformPrinter : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::make_temp_dir("zor-printer"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(PlatformPrinter, PrintsToTheNamedFile) {
    Env env{{"ZORPRINTER", dir + "/lpt1.txt"}, {"ZORCONSOLE", "none"}};
    auto d = make_real_device();
    for (char c : std::string("log\r\n")) EXPECT_TRUE(d->printer().put(0, c));
    // Read while the device is still open, so the characters must have reached the file and not
    // wait in a buffer.
    std::ifstream f(dir + "/lpt1.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "log\r\n");
}

TEST_F(PlatformPrinter, APrinterThatTakesNothingTimesOutInAboutThreeSeconds) {
    std::string fifo = dir + "/lp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Env env{{"ZORPRINTER", fifo}, {"ZORCONSOLE", "none"}};
    auto d = make_real_device();
    std::int64_t t0 = now_ms();
    EXPECT_FALSE(d->printer().put(0, 'x'));  // nobody there: fails at once
    EXPECT_LT(now_ms() - t0, 500);

    // Without O_NONBLOCK this open would block until a writer came. The same device is used again
    // afterwards, so a failed put must not keep it from trying the FIFO anew.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // present, but never reads
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);
    int taken = 0;
    std::int64_t c0 = cpu_ms();
    t0 = now_ms();
    // Both clocks restart after each byte that is taken, so in the end they cover only the put
    // that failed. The limit ends the loop should the pipe never fill.
    while (taken < 1000000 && d->printer().put(0, 'x')) {  // until the pipe is full
        ++taken;
        c0 = cpu_ms();
        t0 = now_ms();
    }
    EXPECT_GE(now_ms() - t0, 2900);  // the byte that found no room
    EXPECT_LT(now_ms() - t0, 4000);
    // Three seconds of waiting for so little processor time means that put sleeps until there is
    // room and doesn't poll in a tight loop.
    EXPECT_LT(cpu_ms() - c0, 50);
    EXPECT_GT(taken, 0);
    ::close(reader);
}

}  // namespace
