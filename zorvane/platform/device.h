// The machine the door runs on: its clock, the caller's line, the local console, the printer,
// the wait that blocks until one of them needs the door, and the end of the program.
//
// Everything above this layer asks the platform only through `device()`. The real device
// (real_device.cpp) uses ttys, ptys, pipes, sockets and poll(); tests install a scripted one
// with `install_device` (a settable clock, a scripted caller and keyboard, captured output).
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
    bool line_input = true;    // a byte from the caller, or the caller gone
    bool line_output = false;  // room to write to the caller's line
    bool console_input = true; // a key at the local keyboard
};

class Device {
public:
    virtual ~Device() = default;

    // --- clock ---------------------------------------------------------------------------
    // Milliseconds of a monotonic clock. The door's wall time is the local time read once at
    // start plus the monotonic time elapsed since (a clock step must not log callers off).
    virtual std::int64_t monotonic_ms() = 0;
    // The local wall time at the moment the door's clock started (read once).
    virtual std::time_t start_wall_time() = 0;
    virtual std::int64_t start_monotonic_ms() = 0;

    // --- entropy -------------------------------------------------------------------------
    // 64 unpredictable bits from the operating system, for the seeds of the games' draws.
    // A scripted device gives a value of its own, so that in-process tests know the draws.
    virtual std::uint64_t entropy() { return system_entropy(); }

    // --- the caller's line ---------------------------------------------------------------
    // Opens what port N reaches (COMDEV: unset -> /dev/ttyS<N-1>, a path, "stdio", "fd:N").
    // A tty is put into raw mode for the run; its speed and framing are never changed.
    virtual bool line_attach(int port_number) = 0;
    // Restores the line's terminal mode. Safe to call twice.
    virtual void line_detach() = 0;
    virtual bool line_attached() = 0;
    // Non-blocking. Returns bytes read (0 = nothing waiting) or -1 when the caller has gone.
    // The real device looks at the line at most every few milliseconds while the door is busy
    // (at once after a wait), so that checking costs no system call each time.
    virtual int line_read(std::uint8_t* buf, int max) = 0;
    // Non-blocking. Returns bytes accepted (0 = no room now) or -1 when the caller has gone.
    // What is accepted may be gathered and written in large pieces: when enough has come,
    // before the device waits, and on line_flush.
    virtual int line_write(const std::uint8_t* buf, int count) = 0;
    // Writes what is gathered for the line now, as far as the line takes it (never blocks).
    virtual void line_flush() {}
    // DCD on a serial tty; on a pipe, pty or socket: the peer is still there.
    virtual bool line_carrier() = 0;
    // CTS on a serial tty; true elsewhere.
    virtual bool line_cts() = 0;
    // DTR on a tty; lowering it on a socket shuts the connection down.
    virtual void line_set_dtr(bool raised) = 0;
    // A real serial port with a modem behind it (not a pty, pipe or socket).
    virtual bool line_is_serial_tty() = 0;
    // The line is a socket the door reads and writes itself (not a pty or pipe).
    virtual bool line_is_socket() { return false; }
    // Rows of the caller's terminal where the line knows them (a pty's size), else 0.
    virtual int line_rows() { return 0; }

    // --- the local console ---------------------------------------------------------------
    // A console exists (a terminal that is not the caller's line); otherwise headless.
    virtual bool console_present() = 0;
    // Non-blocking. Bytes typed at the local keyboard (0 = none).
    virtual int console_read(std::uint8_t* buf, int max) = 0;
    // Writes bytes to the local terminal as they are. Returns false on a write error.
    virtual bool console_write(const char* buf, std::size_t count) = 0;
    // Keys typed at the local keyboard as the PC's keyboard gives them: code page 437
    // characters, extended keys as a zero byte then the scan code. Non-blocking (0 = none).
    // This one takes the bytes typed as they are.
    virtual int console_read_keys(std::uint8_t* buf, int max) { return console_read(buf, max); }
    // The local screen has changed: `screen` is the door's cell buffer now (it stays valid for
    // the run), `written` the text written to it since the last call (code page 437 with the
    // door's ANSI sequences; empty for direct drawing such as the status area). A console that
    // draws cells shows `screen` lazily: when the device next waits, and at most about 50 times
    // a second. This one writes the text as it is. False when the console failed.
    virtual bool console_show(const ScreenImage& screen, std::string_view written) {
        (void)screen;
        return written.empty() || console_write(written.data(), written.size());
    }
    // Rows of the local terminal (25 when unknown).
    virtual int console_rows() = 0;
    // How many times the console's window has changed size so far (noticed when the device
    // waits: SIGWINCH wakes it). Cheap to ask; console_rows() then gives the new height.
    virtual unsigned console_size_changes() { return 0; }
    // Gives the terminal back (before a shell) and takes it again afterwards.
    virtual void console_suspend() = 0;
    virtual void console_resume() = 0;
    // Runs `program` (no arguments; empty: /bin/sh) on the local console, with the terminal
    // given back and nothing but the console on descriptors 0..2, and waits for it to end.
    // Returns its exit status, or -1 when there is no console or it could not be started.
    virtual int run_shell(const std::string& program) {
        (void)program;
        return -1;
    }

    // --- printer -------------------------------------------------------------------------
    // Sends one byte to printer `index` (0 = first). False is the BIOS time-out.
    virtual bool printer_put(int index, std::uint8_t byte) = 0;

    // --- waiting ---------------------------------------------------------------------------
    // Blocks until something of `what` is ready, a signal arrived, or the monotonic clock
    // reaches deadline_ms. Never spins. May return early; callers re-check their condition.
    virtual void wait(std::int64_t deadline_ms, WaitFor what) = 0;

    // --- signals -------------------------------------------------------------------------
    // SIGHUP or SIGTERM arrived: the carrier counts as gone for good.
    virtual bool hangup_signalled() = 0;

    // --- standard error ---------------------------------------------------------------------
    // Writes the text to standard error, where the host keeps its log, unless standard error
    // is the caller's line or the console's terminal (the text would land on a screen).
    virtual void error_output(std::string_view text) { (void)text; }

    // --- the end ---------------------------------------------------------------------------
    // Restores every terminal mode and ends the process with the exit code.
    [[noreturn]] virtual void exit_program(int code) = 0;
};

// The device in use (null until the first use, or after install_device(nullptr)), and the
// real one, which becomes the device in use when it is first asked for.
extern Device* active_device;
Device& real_device();

// The device in use. The real one unless a test installed another. Inline: the output path
// asks for it many times a line.
inline Device& device() { return active_device != nullptr ? *active_device : real_device(); }
// Installs a device (tests); nullptr goes back to the real one. Not owned.
void install_device(Device* d);

// Ends the program through the device in use (never returns).
[[noreturn]] void end_program(int code);

// The signal rules of the run, installed once at start-up: SIGINT, SIGQUIT and SIGTSTP are
// ignored; SIGHUP and SIGTERM make the carrier count as gone for good (hangup_signalled) and
// wake the wait; SIGPIPE is ignored (a write error on the line is carrier loss); SIGWINCH
// wakes the wait, which reads the console's window size again.
void install_signal_rules();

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
