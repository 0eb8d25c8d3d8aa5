// The machine the door runs on, by concern: the clock and its waits, the caller's line, the
// local console, the printers, and the process (its seeds, standard error and end).
//
// Everything above this layer asks the platform only through `clock()`, `line()`,
// `console()`, `printer()` and `process()`. The real machine (real_device.cpp) uses ttys,
// ptys, pipes, sockets and poll(); a test installs a scripted stand-in for only the concerns
// it needs (a settable clock, a scripted caller or keyboard, captured output), the rest stays
// real.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "zorvane/platform/screen_image.h"

namespace zorvane::platform {

// 64 bits from the kernel (getrandom, else /dev/urandom; only when both fail, a mix of the
// clocks and the process's addresses). The door's own seeds come from here, never a constant.
std::uint64_t system_entropy();

// Broken-down local time of the door's clock.
struct WallTime {
    int year = 1990;  // full year
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

// What a wait is to watch, besides its deadline.
struct WaitFor {
    bool line_input = true;     // a byte from the caller, or the caller gone
    bool line_output = false;   // room to write to the caller's line
    bool console_input = true;  // a key at the local keyboard
};

// What one wait watches, gathered from the line and the console in use before it blocks:
// descriptors to poll, something already there (the wait then returns at once), an earlier
// time to wake. After the wait it tells each what was seen of its descriptors.
class WaitList {
public:
    static constexpr int most = 4;
    struct Watched {
        int fd;
        bool input, output;  // with neither, hang-up and errors are still reported
        bool seen = false;   // the descriptor was ready
        bool writable = false;
        bool hung_up = false;
    };

    explicit WaitList(std::int64_t deadline_ms) : deadline_ms_(deadline_ms) {}

    // Watches `fd`; the number to ask about after the wait (-1 for no descriptor).
    int watch(int fd, bool input, bool output) {
        if (fd < 0 || count_ == most) return -1;
        watched_[count_] = {fd, input, output};
        return count_++;
    }
    void ready_now() { ready_ = true; }
    void wake_by(std::int64_t ms) {
        if (ms < deadline_ms_) deadline_ms_ = ms;
    }

    std::int64_t deadline_ms() const { return deadline_ms_; }
    bool ready() const { return ready_; }
    // After the wait: something was seen (not the deadline or a signal's interruption).
    bool woke() const { return woke_; }
    bool hung_up(int n) const { return n >= 0 && watched_[n].hung_up; }
    bool seen(int n) const { return n >= 0 && watched_[n].seen; }
    bool writable(int n) const { return n >= 0 && watched_[n].writable; }

    // For the wait itself.
    int count() const { return count_; }
    Watched& at(int n) { return watched_[n]; }
    void set_woke() { woke_ = true; }

private:
    Watched watched_[most]{};
    int count_ = 0;
    std::int64_t deadline_ms_;
    bool ready_ = false;
    bool woke_ = false;
};

class Line;
class Console;

// The door's clock, the wait that blocks until the line, the console or a signal needs the
// door, and the signals that end a run.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock. The door's wall time is the local time read once at
    // start plus the monotonic time elapsed since (a clock step must not log callers off).
    virtual std::int64_t monotonic_ms() = 0;
    // The same clock as the kernel's last tick saw it: behind monotonic_ms by at most a few
    // milliseconds, and read without asking the hardware. For checks that only need to know
    // whether a minute has gone by.
    virtual std::int64_t coarse_ms() { return monotonic_ms(); }
    // The local wall time at the moment the door's clock started (read once).
    virtual std::time_t start_wall_time() = 0;
    virtual std::int64_t start_monotonic_ms() = 0;
    // Blocks until something of `what` is ready on `line` or `console`, a signal arrived, or
    // the monotonic clock reaches deadline_ms: one wait that watches both at once (they say
    // what through prepare_wait). Never spins. May return early; callers re-check.
    virtual void wait(std::int64_t deadline_ms, WaitFor what, Line& line, Console& console) = 0;
    // SIGHUP or SIGTERM arrived: the carrier counts as gone for good.
    virtual bool hangup_signalled() = 0;
};

// The caller's line.
class Line {
public:
    virtual ~Line() = default;
    // Opens what port N reaches (COMDEV: unset -> /dev/ttyS<N-1>, a path, "stdio", "fd:N").
    // A tty is put into raw mode for the run; its speed and framing are never changed.
    virtual bool attach(int port_number) = 0;
    // The system's reason (errno) why the last attach failed, 0 when none is known.
    virtual int attach_errno() { return 0; }
    // Restores the line's terminal mode. Safe to call twice.
    virtual void detach() = 0;
    virtual bool is_attached() = 0;
    // Non-blocking. Returns bytes read (0 = nothing waiting) or -1 when the caller has gone.
    // The real line is looked at at most every few milliseconds while the door is busy (at
    // once after a wait), so that checking costs no system call each time.
    virtual int read(std::uint8_t* buf, int max) = 0;
    // Non-blocking. Returns bytes accepted (0 = no room now) or -1 when the caller has gone.
    // What is accepted may be gathered and written in large pieces: when enough has come,
    // before a wait, and on flush.
    virtual int write(const std::uint8_t* buf, int count) = 0;
    // Writes what is gathered for the line now, as far as the line takes it (never blocks).
    virtual void flush() {}
    // Throws away what is gathered and not yet written (the caller's Ctrl-K).
    virtual void discard_output() {}
    // DCD on a serial tty; on a pipe, pty or socket: the peer is still there.
    virtual bool has_carrier() = 0;
    // False only when nothing can have changed since the last call: the carrier was there, no
    // byte is waiting, and the line has not been looked at again since (a read would give
    // nothing and has_carrier() true). A line that cannot tell says true.
    virtual bool may_have_news() { return true; }
    // CTS on a serial tty; true elsewhere.
    virtual bool clear_to_send() = 0;
    // DTR on a tty; lowering it on a socket shuts the connection down.
    virtual void set_dtr(bool raised) = 0;
    // A real serial port with a modem behind it (not a pty, pipe or socket).
    virtual bool is_serial_tty() = 0;
    // The line is a socket the door reads and writes itself (not a pty or pipe).
    virtual bool is_socket() { return false; }
    // Rows of the caller's terminal where the line knows them (a pty's size), else 0.
    virtual int caller_rows() { return 0; }
    // How many times the caller's window (a pty's size) has changed so far, noticed when the
    // door waits (SIGWINCH wakes it). Cheap to ask; caller_rows() then gives the new height.
    virtual unsigned size_changes() { return 0; }
    // A wait is about to block: what it is to watch of the line, and what it then saw.
    virtual void prepare_wait(WaitList& list, WaitFor what) {
        (void)list;
        (void)what;
    }
    virtual void end_wait(const WaitList& list) { (void)list; }
};

// The sysop's local console: its keyboard and its screen.
class Console {
public:
    virtual ~Console() = default;
    // A console exists (a terminal that is not the caller's line); otherwise headless.
    virtual bool present() = 0;
    // Not present, and none will be for the rest of the run (a console that cannot tell says
    // false, and is asked again).
    virtual bool absent_for_good() { return false; }
    // Non-blocking. Bytes typed at the local keyboard (0 = none).
    virtual int read(std::uint8_t* buf, int max) = 0;
    // Writes bytes to the local terminal as they are. Returns false on a write error.
    virtual bool write(const char* buf, std::size_t count) = 0;
    // Keys typed at the local keyboard as the PC's keyboard gives them: code page 437
    // characters, extended keys as a zero byte then the scan code. Non-blocking (0 = none).
    // This one takes the bytes typed as they are.
    virtual int read_keys(std::uint8_t* buf, int max) { return read(buf, max); }
    // The local screen has changed: `screen` is the door's cell buffer now (it stays valid for
    // the run), `written` the text written to it since the last call (code page 437 with the
    // door's ANSI sequences; empty for direct drawing such as the status area). A console that
    // draws cells shows `screen` lazily: when the door next waits, and at most about 50 times
    // a second. This one writes the text as it is. False when the console failed.
    virtual bool show(const ScreenImage& screen, std::string_view written) {
        (void)screen;
        return written.empty() || write(written.data(), written.size());
    }
    // Rows of the local terminal (25 when unknown).
    virtual int rows() = 0;
    // How many times the console's window has changed size so far (noticed when the door
    // waits: SIGWINCH wakes it). Cheap to ask; rows() then gives the new height.
    virtual unsigned size_changes() { return 0; }
    // Gives the terminal back (before a shell) and takes it again afterwards.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Runs `program` (no arguments; empty: /bin/sh) on the local console, with the terminal
    // given back and nothing but the console on descriptors 0..2, and waits for it to end.
    // Returns its exit status, or -1 when there is no console or it could not be started.
    virtual int run_shell(const std::string& program) {
        (void)program;
        return -1;
    }
    // A wait is about to block: what it is to watch of the console, and what it then saw.
    virtual void prepare_wait(WaitList& list, WaitFor what) {
        (void)list;
        (void)what;
    }
    virtual void end_wait(const WaitList& list) { (void)list; }
};

// The printers.
class Printer {
public:
    virtual ~Printer() = default;
    // Sends one byte to printer `index` (0 = first). False is the BIOS time-out.
    virtual bool put(int index, std::uint8_t byte) = 0;
};

// The process: the seeds it draws, its standard error and its end.
class Process {
public:
    virtual ~Process() = default;
    // 64 unpredictable bits from the operating system, for the seeds of the games' draws.
    virtual std::uint64_t entropy() { return system_entropy(); }
    // Writes the text to standard error, where the host keeps its log, unless standard error
    // is the caller's line or the console's terminal (the text would land on a screen).
    virtual void error_output(std::string_view text) { (void)text; }
    // Restores every terminal mode and ends the process with the exit code.
    [[noreturn]] virtual void exit_program(int code) = 0;
};

// Each concern in use: the real one unless a test installed another. Inline: the output path
// asks for them many times a line.
struct InstalledDevices {
    Clock* clock = nullptr;
    Line* line = nullptr;
    Console* console = nullptr;
    Printer* printer = nullptr;
    Process* process = nullptr;
};
extern InstalledDevices installed;
// The real machine's concerns (made together on first use); each becomes the one in use.
Clock& real_clock();
Line& real_line();
Console& real_console();
Printer& real_printer();
Process& real_process();

inline Clock& clock() { return installed.clock ? *installed.clock : real_clock(); }
inline Line& line() { return installed.line ? *installed.line : real_line(); }
inline Console& console() { return installed.console ? *installed.console : real_console(); }
inline Printer& printer() { return installed.printer ? *installed.printer : real_printer(); }
inline Process& process() { return installed.process ? *installed.process : real_process(); }

// Installs one concern (tests); nullptr goes back to the real one. Not owned.
inline void install_clock(Clock* c) { installed.clock = c; }
inline void install_line(Line* l) { installed.line = l; }
inline void install_console(Console* c) { installed.console = c; }
inline void install_printer(Printer* p) { installed.printer = p; }
inline void install_process(Process* p) { installed.process = p; }

// The clock's wait over the line and the console in use.
inline void wait(std::int64_t deadline_ms, WaitFor what) {
    clock().wait(deadline_ms, what, line(), console());
}

// Ends the program through the process in use (never returns).
[[noreturn]] void end_program(int code);

// The signal rules of the run, installed once at start-up: SIGINT, SIGQUIT and SIGTSTP are
// ignored; SIGHUP and SIGTERM make the carrier count as gone for good (hangup_signalled) and
// wake the wait; SIGPIPE is ignored (a write error on the line is carrier loss); SIGWINCH
// wakes the wait, which reads the console's window size again. Returns 0, or the errno of the
// wake pipe that could not be made (a signal could then come unseen until a wait's deadline).
int install_signal_rules();

// What the caller's line is, chosen by the door from a drop file; it takes the place of
// COMDEV ("stdio", "fd:N", "tcp:HOST:PORT", "unix:PATH", a tty path). Empty: COMDEV decides.
void set_line_name(const std::string& name);
// Descriptor n is open and is a socket.
bool descriptor_is_socket(int n);
// Standard input is a terminal (a host relaying the caller through a pty).
bool standard_input_is_terminal();

// Process environment, through one place so that tests can set it.
std::string env_value(const char* name);
// Current working directory (the DOS "current directory of the default drive").
std::string current_directory();
// Free stack space of the running thread in bytes (0 when unknown).
std::size_t free_stack_bytes();

}  // namespace zorvane::platform
