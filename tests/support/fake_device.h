// Scripted stand-ins for in-process tests, one per concern of the machine, each installed while
// it lives: a settable clock, a scripted caller line and local keyboard, captured output, and
// an exit that throws instead of ending the test process. A test makes only those it needs;
// FakeDevice is all of them at once.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/platform/device.h"

namespace testing_support {

// Thrown by FakeProcess::exit_program so that a test can see the exit code. The door's code
// never catches it: it unwinds to the test.
struct ProgramExit {
    int code;
};

// Bytes that arrive once the clock reaches `at` (monotonic ms, since start).
struct TimedBytes {
    std::int64_t at;
    std::string bytes;
};

// Nothing really waits: the clock jumps to the deadline, or to the next scripted event of the
// line or the console waited on.
class FakeClock : public zorvane::platform::Clock {
public:
    // The door's clock starts at this local time (mktime of the broken-down fields).
    FakeClock(int year = 2005, int month = 3, int day = 9, int hour = 14, int minute = 5,
              int second = 0);
    ~FakeClock() override;  // puts back the one it replaced

    void advance_ms(std::int64_t ms) { now += ms; }
    void set_time_of_day(int hour, int minute, int second = 0);  // moves the clock forward

    bool hangup = false;
    int waits = 0;                // number of wait calls (a spinning loop shows here)
    std::int64_t now = 0;         // monotonic ms
    std::int64_t coarse_lag = 0;  // how far the coarse clock is behind (a tick of the kernel's)
    std::time_t wall_start;

    std::int64_t monotonic_ms() override { return now; }
    std::int64_t coarse_ms() override { return now - coarse_lag; }
    std::time_t start_wall_time() override { return wall_start; }
    std::int64_t start_monotonic_ms() override { return 0; }
    void wait(std::int64_t deadline_ms, zorvane::platform::WaitFor what,
              zorvane::platform::Line& line, zorvane::platform::Console& console) override;
    bool hangup_signalled() override { return hangup; }

private:
    zorvane::platform::Clock* previous_;
};

// The caller's line. Its carrier and its timed input follow the clock in use.
class FakeLine : public zorvane::platform::Line {
public:
    FakeLine();
    ~FakeLine() override;  // puts back the one it replaced

    void caller_types(std::string bytes) {
        line_in.insert(line_in.end(), bytes.begin(), bytes.end());
    }
    // Bytes the caller sends once the clock reaches `at_ms` (monotonic, since start).
    void caller_types_at(std::int64_t at_ms, std::string bytes);

    std::string line_out;                      // bytes the caller received
    std::vector<int> line_writes;              // bytes accepted by each write call, in order
    std::vector<std::size_t> line_flushed_at;  // size of line_out at each flush
    bool attached = false;
    bool attach_ok = true;
    bool carrier = true;
    bool cts = true;
    bool serial_tty = false;
    bool dtr = true;
    std::int64_t carrier_lost_at = -1;  // the carrier drops once the clock reaches it (-1: never)
    int line_room = 1 << 30;            // bytes write accepts before it reports no room
    std::int64_t line_drains_at = -1;   // then the room is unbounded again (-1: never)
    std::deque<std::uint8_t> line_in;
    std::vector<TimedBytes> timed_line_in;

    bool attach(int port_number) override;
    void detach() override { attached = false; }
    bool is_attached() override { return attached; }
    int read(std::uint8_t* buf, int max) override;
    int write(const std::uint8_t* buf, int count) override;
    void flush() override { line_flushed_at.push_back(line_out.size()); }
    bool has_carrier() override;
    bool clear_to_send() override { return cts; }
    void set_dtr(bool raised) override { dtr = raised; }
    bool is_serial_tty() override { return serial_tty; }
    void prepare_wait(zorvane::platform::WaitList& list, zorvane::platform::WaitFor what) override;
    void end_wait(const zorvane::platform::WaitList&) override { release_timed(); }

private:
    zorvane::platform::Line* previous_;
    void release_timed();
};

// The local console: a scripted keyboard, and what was written and shown.
class FakeConsole : public zorvane::platform::Console {
public:
    FakeConsole();
    ~FakeConsole() override;  // puts back the one it replaced

    void sysop_types(std::string bytes) {
        console_in.insert(console_in.end(), bytes.begin(), bytes.end());
    }
    // Keys the sysop types once the clock reaches `at_ms` (so that a key reaches the door
    // while it waits at a prompt, not while it writes the text before it).
    void sysop_types_at(std::int64_t at_ms, std::string bytes);

    std::string console_out;               // bytes written to the local terminal
    zorvane::platform::ScreenImage shown;  // the local screen as last handed to the console
    int shows = 0;                         // show calls
    bool console = true;
    bool console_fails = false;         // console writes fail, as on a terminal that has gone
    int console_rows = 25;              // of the local terminal
    unsigned console_size_changes = 0;  // the terminal's window changed size this often
    std::deque<std::uint8_t> console_in;
    std::vector<TimedBytes> timed_console_in;

    bool present() override { return console; }
    int read(std::uint8_t* buf, int max) override;
    bool write(const char* buf, std::size_t count) override;
    // Keeps the screen; the text written lands in console_out, as the default console does.
    bool show(const zorvane::platform::ScreenImage& screen, std::string_view written) override;
    int rows() override { return console_rows; }
    unsigned size_changes() override { return console_size_changes; }
    void suspend() override {}
    void resume() override {}
    void prepare_wait(zorvane::platform::WaitList& list, zorvane::platform::WaitFor what) override;
    void end_wait(const zorvane::platform::WaitList&) override { release_timed(); }

private:
    zorvane::platform::Console* previous_;
    void release_timed();
};

class FakePrinter : public zorvane::platform::Printer {
public:
    FakePrinter();
    ~FakePrinter() override;  // puts back the one it replaced

    std::string printer_out;
    bool printer_fails = false;

    bool put(int index, std::uint8_t byte) override;

private:
    zorvane::platform::Printer* previous_;
};

// The process: scripted entropy, standard error captured, and an exit that throws.
class FakeProcess : public zorvane::platform::Process {
public:
    FakeProcess();
    ~FakeProcess() override;  // puts back the one it replaced

    // What entropy() gives: every seeding of the games' generator starts from it, so a test
    // knows the draws (kairon::random_seed of the same value shows them).
    static constexpr std::uint64_t scripted_entropy = 0x4B6169726F6E3135ULL;
    std::uint64_t entropy_value = scripted_entropy;
    std::string error_out;  // what went to standard error

    std::uint64_t entropy() override { return entropy_value; }
    void error_output(std::string_view text) override { error_out += text; }
    [[noreturn]] void exit_program(int code) override { throw ProgramExit{code}; }

private:
    zorvane::platform::Process* previous_;
};

// The whole machine scripted.
class FakeDevice final : public FakeClock,
                         public FakeLine,
                         public FakeConsole,
                         public FakePrinter,
                         public FakeProcess {
public:
    using FakeClock::FakeClock;
};

}  // namespace testing_support
