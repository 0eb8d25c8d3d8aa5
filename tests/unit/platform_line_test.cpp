// The caller's line and the wait of the real device, on real ptys and sockets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include "support/fake_device.h"
#include "unit/platform_test_util.h"
#include "zorvane/platform/real_device.h"

namespace {

using namespace zorvane::platform;
using platform_test::cpu_ms;
using platform_test::Env;
using platform_test::in_child;
using platform_test::now_ms;
using platform_test::Pty;

// Drives the real device over ptys, socket pairs and standard descriptors, while the test plays
// the caller or the sysop at the far end. A typical case points COMDEV at its own end through Env,
// builds the device, attaches port 1 and then judges bytes, terminal modes, carrier or elapsed
// time from outside. Output may be gathered inside the line until a wait or a flush, so cases that
// look at the peer must cause one first. Cases that replace descriptors 0 and 1, send signals or
// end the process run in a forked child, whose exit code names the check that failed.
std::string read_line(RealDevice& d, int timeout_ms = 1000) {
    std::string got;
    std::int64_t end = d.clock().monotonic_ms() + timeout_ms;
    while (d.clock().monotonic_ms() < end) {
        d.wait(end, {});
        std::uint8_t buf[256];
        int n = d.line().read(buf, sizeof buf);
        // A negative count means the line is gone, while 0 only means nothing has arrived yet;
        // what was collected so far is still returned.
        if (n < 0) break;
        got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
        // Once bytes flow, the deadline becomes 50 ms after the latest ones, so a byte that
        // arrives at 5 ms ends the read near 55 ms and not after the full timeout.
        if (n > 0) end = d.clock().monotonic_ms() + 50;
    }
    return got;
}

// The result can be less than the size of s, and 0 when the line has no room, so a caller that
// needs the whole text must check it.
int write_all(RealDevice& d, const std::string& s) {
    return d.line().write(reinterpret_cast<const std::uint8_t*>(s.data()),
                          static_cast<int>(s.size()));
}

TEST(PlatformLine, RawForTheRunWithSpeedAndFramingKept) {
    Pty pty;
    termios before;
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    before.c_cflag = (before.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    ::cfsetspeed(&before, B2400);
    // These are the modes attach has to clear. Turning them on first means the raw checks below
    // can't pass merely because they were off already.
    before.c_lflag |= ECHO | ICANON | ISIG;
    before.c_oflag |= OPOST;
    before.c_iflag |= ICRNL | IXON;
    // tcsetattr reports success even if only some of the changes took, so the settings are read
    // back and later comparisons use what the terminal really holds.
    ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &before), 0);
    ::tcgetattr(pty.slave, &before);

    Env env{{"COMDEV", pty.path}, {"ZORCONSOLE", "none"}};
    auto d = make_real_device();
    ASSERT_TRUE(d->line().attach(1));
    EXPECT_FALSE(d->line().is_serial_tty());  // a pty has no modem behind it
    EXPECT_TRUE(d->line().clear_to_send());
    termios raw;
    ::tcgetattr(pty.slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(raw.c_cflag, before.c_cflag);
    EXPECT_EQ(::cfgetospeed(&raw), static_cast<speed_t>(B2400));

    d->line().detach();
    d->line().detach();  // twice is harmless
    termios after;
    ::tcgetattr(pty.slave, &after);
    // Compared after the second detach, so a repeat that wrote other modes would show here as
    // well.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST(PlatformLine, BytesBothWaysAsTheyAreAndWritesNeverBlock) {
    Pty pty;
    Env env{{"COMDEV", pty.path}, {"ZORCONSOLE", "none"}};
    auto d = make_real_device();
    ASSERT_TRUE(d->line().attach(1));
    // Each odd byte would suffer under a cooked mode: ICRNL turns \r into a line feed, ISIG takes
    // \x03 as interrupt, IXON swallows \x13 as stop, and ISTRIP would cut \xe3 down to \x63.
    ASSERT_EQ(::write(pty.master, "hi\r\x03\x13\xe3", 6), 6);
    EXPECT_EQ(read_line(*d), "hi\r\x03\x13\xe3");  // no CR mapping, no signal keys, 8 bits
    write_all(*d, "out\n");
    // The deadline is the present moment, so this wait serves to send the output and not to sleep.
    d->wait(d->clock().monotonic_ms(), {});  // output is gathered until the door waits
    EXPECT_EQ(pty.read_master(), "out\n");   // no CR added

    // Nobody reads the master: the pty fills and the line reports no room instead of blocking.
    std::string chunk(65536, 'x');
    // Counts only the bytes the line accepted. A partly taken chunk is simply started again, which
    // is fine because every byte is the same and only the number is compared.
    long total = 0;
    int n;
    while ((n = write_all(*d, chunk)) > 0) total += n;
    // 0 is "no room"; -1 would mean the line took the full pty for a lost carrier.
    EXPECT_EQ(n, 0);
    EXPECT_GT(total, 0);
    EXPECT_TRUE(d->line().has_carrier());
    // Every byte the line took arrives once the peer reads, those it held back included.
    std::size_t received = 0;
    // Reading the master makes room and the next flush fills it again. The limit of 100 rounds
    // turns lost bytes into a failed count instead of an endless loop.
    for (int round = 0; round < 100 && received < static_cast<std::size_t>(total); ++round) {
        d->line().flush();
        received += pty.read_master(50).size();
    }
    EXPECT_EQ(received, static_cast<std::size_t>(total));
}

struct PeerCase {
    const char* name;
    bool socket;
};
// Lets a failure message show the case's name instead of the raw bytes of the struct.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class PlatformCarrierLoss : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PlatformCarrierLoss, IsForGoodOnceThePeerHasGoneAndWaitsStillBlock) {
    Pty pty;
    int pair[2] = {-1, -1};
    std::string comdev = pty.path;
    if (GetParam().socket) {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        comdev = "fd:" + std::to_string(pair[0]);
    }
    // The end the test writes to and later closes, whichever kind of line the case uses.
    int peer = GetParam().socket ? pair[1] : pty.master;
    Env env{{"COMDEV", comdev}, {"ZORCONSOLE", "none"}};
    auto d = make_real_device();
    ASSERT_TRUE(d->line().attach(1));
    ASSERT_EQ(::write(peer, "k", 1), 1);
    EXPECT_EQ(read_line(*d, 200), "k");
    EXPECT_TRUE(d->line().has_carrier());

    if (GetParam().socket)
        ::close(pair[1]);
    else
        pty.close_master();
    // The 2000 ms are only an upper limit: the hang-up itself should end this wait, and the device
    // learns of the loss here.
    d->wait(d->clock().monotonic_ms() + 2000, {});  // wakes for the hang-up
    EXPECT_FALSE(d->line().has_carrier());
    std::uint8_t b;
    EXPECT_EQ(d->line().read(&b, 1), -1);
    EXPECT_EQ(d->line().write(&b, 1), -1);

    std::int64_t t0 = now_ms(), c0 = cpu_ms();
    // A hung-up descriptor polls as ready at once, every time, so a wait that kept watching it
    // would return early or loop.
    d->wait(d->clock().monotonic_ms() + 300,
            {true, true, true});  // a gone peer must not make it spin
    EXPECT_GE(now_ms() - t0, 290);
    // A busy loop would burn close to the whole 300 ms of processor time; a blocked wait uses
    // almost none.
    EXPECT_LT(cpu_ms() - c0, 30);
    EXPECT_FALSE(d->line().has_carrier());
    if (GetParam().socket) ::close(pair[0]);
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformCarrierLoss,
                         ::testing::Values(PeerCase{"pty", false}, PeerCase{"socket", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformLine, LoweringDtrOnASocketShutsTheConnectionDown) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Env env{{"COMDEV", "fd:" + std::to_string(pair[0])}, {"ZORCONSOLE", "none"}};
    auto d = make_real_device();
    ASSERT_TRUE(d->line().attach(1));
    EXPECT_EQ(::fcntl(pair[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);  // no shell inherits it
    write_all(*d, "bye");
    // No wait or flush came after the write, so lowering DTR must itself send the three gathered
    // bytes before it shuts the connection down.
    d->line().set_dtr(false);
    char buf[8];
    EXPECT_EQ(::read(pair[1], buf, sizeof buf), 3);
    EXPECT_EQ(::read(pair[1], buf, sizeof buf), 0);  // end of file: hung up
    EXPECT_FALSE(d->line().has_carrier());
    ::close(pair[0]);
    ::close(pair[1]);
}

// Until the caller's rate is known a socket takes a few tens of kilobytes, not the
// kernel's send buffer (which a slow caller would still be reading after a Ctrl-K), and the
// socket goes back to the host as it came.
TEST(PlatformLine, ASocketHoldsLittleForTheCallerAndIsGivenBackAsItCame) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int original = 0;
    socklen_t size = sizeof original;
    ASSERT_EQ(::getsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &original, &size), 0);
    {
        Env env{{"COMDEV", "fd:" + std::to_string(pair[0])}, {"ZORCONSOLE", "none"}};
        auto d = make_real_device();
        ASSERT_TRUE(d->line().attach(1));
        const std::string piece(16 << 10, 'x');
        int taken = 0;
        for (int n = 0; (n = write_all(*d, piece)) > 0;) taken += n;
        EXPECT_GT(taken, 16 << 10);
        EXPECT_LT(taken, 128 << 10);
        d->line().detach();
    }
    int now = 0;
    ASSERT_EQ(::getsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &now, &size), 0);
    EXPECT_EQ(now, original);
    ::close(pair[0]);
    ::close(pair[1]);
}

// The host's pty on standard input and output, opened once or twice: the terminal is raw
// and both descriptors never block while the door runs. A standard descriptor that is not
// open is no line.
TEST(PlatformLine, StandardInputAndOutputOnOneTerminal) {
    // O_NONBLOCK belongs to the open file description. With dup2 both descriptors share one, but a
    // second open has its own, so the flag must be set through each descriptor.
    for (const bool own_descriptions : {false, true}) {
        Pty pty;
        // In a child, because dup2 replaces standard input and output for the whole process.
        int code = in_child([&] {
            ::dup2(pty.slave, 0);
            if (own_descriptions) {
                const int again = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
                ::dup2(again, 1);
            } else {
                ::dup2(pty.slave, 1);
            }
            ::setenv("COMDEV", "stdio", 1);
            ::setenv("ZORCONSOLE", "none", 1);
            auto d = make_real_device();
            if (!d->line().attach(1)) return 10;
            termios t;
            ::tcgetattr(1, &t);
            if ((t.c_lflag & (ECHO | ICANON | ISIG)) || (t.c_oflag & OPOST)) return 11;
            if (!(::fcntl(0, F_GETFL) & O_NONBLOCK) || !(::fcntl(1, F_GETFL) & O_NONBLOCK))
                return 12;
            // With descriptor 1 closed after the detach, a new attach must fail; 13 reports that
            // it succeeded.
            d->line().detach();
            ::close(1);
            return d->line().attach(1) ? 13 : 0;
        });
        EXPECT_EQ(code, 0) << own_descriptions;
    }
}

TEST(PlatformLine, NoLineWithoutAPortOrADevice) {
    Env env{{"COMDEV", "/nonexistent/tty"}, {"ZORCONSOLE", "none"}};
    auto d = make_real_device();
    EXPECT_FALSE(d->line().attach(1));
    EXPECT_FALSE(d->line().is_attached());
    EXPECT_FALSE(d->line().has_carrier());
    // The three Env objects nest: they are destroyed in reverse order, so COMDEV goes back from
    // "fd:x" to "stdio", then to the missing path, then to its value before the test.
    Env stdio{{"COMDEV", "stdio"}};
    EXPECT_FALSE(d->line().attach(0));  // port 0 is no port
    Env bad{{"COMDEV", "fd:x"}};
    EXPECT_FALSE(d->line().attach(1));
}

TEST(PlatformWait, BlocksToTheDeadlineWithoutUsingTheProcessor) {
    Pty pty;
    Env env{{"COMDEV", pty.path}, {"ZORCONSOLE", "none"}};
    for (bool attached : {false, true}) {
        auto d = make_real_device();
        if (attached) {
            ASSERT_TRUE(d->line().attach(1));
        }
        std::int64_t t0 = now_ms(), c0 = cpu_ms();
        d->wait(d->clock().monotonic_ms() + 1000, {});
        // The 5 ms of slack cover times cut down to whole milliseconds.
        EXPECT_GE(now_ms() - t0, 995) << attached;
        EXPECT_LT(now_ms() - t0, 1500) << attached;
        EXPECT_LT(cpu_ms() - c0, 20) << attached;
    }
}

// The real wait watches the line and the console it is given: a scripted one with something
// waiting ends it at once, as a real one's descriptor would.
TEST(PlatformWait, EndsAtOnceForAScriptedLineOrConsoleThatIsReady) {
    Env env{{"ZORCONSOLE", "none"}};
    auto d = make_real_device();
    for (int who : {0, 1}) {
        testing_support::FakeLine line;
        testing_support::FakeConsole console;
        if (who == 0)
            line.caller_types("a");
        else
            console.sysop_types("k");
        std::int64_t t0 = now_ms();
        // The limit checked below is half the deadline, so a wait that slept to its end fails, yet
        // a slow machine still passes.
        d->clock().wait(d->clock().monotonic_ms() + 60000, {}, line, console);
        EXPECT_LT(now_ms() - t0, 30000) << who;
    }
}

TEST(PlatformWait, WakesForTheCallerAndForTheSysop) {
    Pty line, console;
    Env env{{"COMDEV", line.path}, {"ZORCONSOLE", console.path}};
    auto d = make_real_device();
    ASSERT_TRUE(d->line().attach(1));
    ASSERT_TRUE(d->console().present());
    for (int who : {0, 1}) {
        int fd = who == 0 ? line.master : console.master;
        // The byte comes 100 ms late so that the wait is already blocking. At least 90 ms then
        // shows it did not return early, and under 1000 that it did not sleep on to its deadline.
        std::thread typist([fd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            [[maybe_unused]] ssize_t n = ::write(fd, "a", 1);
        });
        std::int64_t t0 = now_ms();
        d->wait(d->clock().monotonic_ms() + 5000, {});
        std::int64_t took = now_ms() - t0;
        typist.join();
        EXPECT_GE(took, 90) << who;
        EXPECT_LT(took, 1000) << who;
        std::uint8_t b = 0;
        // Reading also empties the descriptor; a byte left from the first round would end the
        // second round's wait at once.
        EXPECT_EQ(who == 0 ? d->line().read(&b, 1) : d->console().read(&b, 1), 1) << who;
        EXPECT_EQ(b, 'a');
    }
}

// Each signal case runs in a child: the rules are for the whole process.
struct SignalCase {
    const char* name;
    int sig;
    bool hangup;  // counts as the caller gone; otherwise ignored
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class PlatformSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(PlatformSignals, HangupSignalsWakeTheWaitOthersAreIgnored) {
    Pty pty;
    // The child reports through this pipe that its signal rules and line are set up.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const SignalCase c = GetParam();
    pid_t child = platform_test::start_child([&] {
        ::close(ready[0]);
        ::setenv("COMDEV", pty.path.c_str(), 1);
        ::setenv("ZORCONSOLE", "none", 1);
        // Must come before the ready byte, or the signal could meet its default action and kill or
        // stop the child.
        install_signal_rules();
        auto d = make_real_device();
        if (!d->line().attach(1)) return 10;
        [[maybe_unused]] ssize_t w = ::write(ready[1], "r", 1);
        std::int64_t t0 = now_ms();
        // A hang-up signal has to cut 5000 ms to at most 2000; an ignored one, sent after about
        // 100 ms, must leave the 600 ms nearly whole.
        d->wait(d->clock().monotonic_ms() + (c.hangup ? 5000 : 600), {});
        std::int64_t took = now_ms() - t0;
        if (c.hangup && took > 2000) return 11;
        if (!c.hangup && took < 550) return 12;
        if (d->clock().hangup_signalled() != c.hangup) return 13;
        if (d->line().has_carrier() == c.hangup) return 14;
        return 0;
    });
    ::close(ready[1]);
    char r;
    // The parent has closed its own write end, so a child that gives up early yields end of file
    // here instead of blocking the test.
    ASSERT_EQ(::read(ready[0], &r, 1), 1);  // the child is about to wait
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(child, c.sig);
    // A child that the signal killed or stopped gives 255, so a missing rule fails here too.
    EXPECT_EQ(platform_test::child_result(child), 0) << c.name;
    ::close(ready[0]);
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformSignals,
                         ::testing::Values(SignalCase{"HUP", SIGHUP, true},
                                           SignalCase{"TERM", SIGTERM, true},
                                           SignalCase{"INT", SIGINT, false},
                                           SignalCase{"QUIT", SIGQUIT, false},
                                           SignalCase{"TSTP", SIGTSTP, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformExit, RestoresTheLinesModesOnTheWayOut) {
    Pty pty;
    termios before;
    ::tcgetattr(pty.slave, &before);
    // The child's descriptors 0 and 1 share this open file description, so a non-blocking flag
    // left set there would still be visible here after it exits.
    int flags_before = ::fcntl(pty.slave, F_GETFL);
    int code = in_child([&] {
        ::dup2(pty.slave, 0);  // the host hands the door its caller on standard input and output
        ::dup2(pty.slave, 1);
        ::setenv("COMDEV", "stdio", 1);
        ::setenv("ZORCONSOLE", "none", 1);
        auto d = make_real_device();
        if (!d->line().attach(1)) return 10;
        d->process().exit_program(7);
        return 11;  // exit_program came back
    });
    EXPECT_EQ(code, 7);
    termios after;
    ::tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(::fcntl(pty.slave, F_GETFL), flags_before);  // the shared description too
}

}  // namespace
