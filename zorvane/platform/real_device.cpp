// The real device: the door's clock, the caller's line, the local console and the printer on
// Linux, and the one blocking wait that watches them all.
#include "zorvane/platform/real_device.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "zorvane/platform/caller_line.h"
#include "zorvane/platform/console_terminal.h"
#include "zorvane/platform/printer_port.h"
#include "zorvane/platform/signal_rules.h"

namespace zorvane::platform {

namespace {

std::int64_t clock_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

bool hung_up(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

class RealDevice final : public Device {
public:
    RealDevice() : start_wall_(::time(nullptr)), start_mono_(clock_ms()) {}
    ~RealDevice() override { release(); }

    std::int64_t monotonic_ms() override { return clock_ms(); }
    std::time_t start_wall_time() override { return start_wall_; }
    std::int64_t start_monotonic_ms() override { return start_mono_; }

    bool line_attach(int port_number) override {
        if (!line_.open(port_number, env_value("COMDEV"))) return false;
        console().refuse_if_line(line_.terminal_devices());
        return true;
    }
    void line_detach() override { line_.close(); }
    bool line_attached() override { return line_.is_open(); }
    int line_read(std::uint8_t* buf, int max) override { return line_.read(buf, max); }
    int line_write(const std::uint8_t* buf, int count) override { return line_.write(buf, count); }
    bool line_carrier() override { return line_.carrier(); }
    bool line_cts() override { return line_.cts(); }
    void line_set_dtr(bool raised) override { line_.set_dtr(raised); }
    bool line_is_serial_tty() override { return line_.is_serial_tty(); }

    bool console_present() override { return console().present(); }
    int console_read(std::uint8_t* buf, int max) override { return console().read(buf, max); }
    bool console_write(const char* buf, std::size_t count) override {
        return console().write(buf, count);
    }
    int console_rows() override { return console().rows(); }
    void console_suspend() override { console().suspend(); }
    void console_resume() override { console().resume(); }
    int run_shell(const std::string& program) override { return console().run_shell(program); }

    bool printer_put(int index, std::uint8_t byte) override {
        return printers_.put(index, byte, env_value("ZORPRINTER"));
    }

    void wait(std::int64_t deadline_ms, WaitFor what) override;

    bool hangup_signalled() override { return hangup_received(); }

    [[noreturn]] void exit_program(int code) override {
        release();
        std::fflush(nullptr);
        std::exit(code);
    }

private:
    // Opened on first use, so that the environment of the run decides, and checked against
    // the line as COMDEV names it then (and again when the line opens).
    ConsoleTerminal& console() {
        if (!console_opened_) {
            console_opened_ = true;
            console_.open(env_value("ZORCONSOLE"), env_value("COMDEV"));
            if (line_.is_open()) console_.refuse_if_line(line_.terminal_devices());
        }
        return console_;
    }

    void release() {
        line_.close();
        console_.close();
        printers_.close_all();
    }

    std::time_t start_wall_;
    std::int64_t start_mono_;
    CallerLine line_;
    ConsoleTerminal console_;
    bool console_opened_ = false;
    PrinterPorts printers_;
};

// One poll() on the line, the console and the signal pipe. A line or console that has hung
// up is marked and left out of later waits, so that a gone peer never makes a wait spin.
void RealDevice::wait(std::int64_t deadline_ms, WaitFor what) {
    // Whatever the door produced goes out before it blocks; what the line does not take now
    // makes the wait watch for room, so it is sent as soon as the line drains.
    if (!line_.flush()) what.line_output = true;
    pollfd fds[4];
    nfds_t n = 0;
    int line_in = -1, line_out = -1, keys = -1, wake = -1;
    int rfd = line_.read_fd(), wfd = line_.write_fd();
    if (rfd >= 0) {
        short events = what.line_input ? POLLIN : 0;
        if (wfd == rfd && what.line_output) events |= POLLOUT;
        fds[n] = {rfd, events, 0};  // even with no events: hang-up and errors are reported
        line_in = static_cast<int>(n++);
        if (wfd >= 0 && wfd != rfd) {
            fds[n] = {wfd, static_cast<short>(what.line_output ? POLLOUT : 0), 0};
            line_out = static_cast<int>(n++);
        }
    }
    if (what.console_input && console().poll_fd() >= 0) {
        fds[n] = {console_.poll_fd(), POLLIN, 0};
        keys = static_cast<int>(n++);
    }
    if (signal_wake_fd() >= 0) {
        fds[n] = {signal_wake_fd(), POLLIN, 0};
        wake = static_cast<int>(n++);
    }
    std::int64_t left = deadline_ms - clock_ms();
    int timeout = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
    if (::poll(fds, n, timeout) <= 0) return;  // deadline, or a signal (EINTR): callers re-check
    if (line_.output_pending()) line_.flush();
    if ((line_in >= 0 && hung_up(fds[line_in].revents)) ||
        (line_out >= 0 && hung_up(fds[line_out].revents)))
        line_.mark_lost();
    if (keys >= 0 && hung_up(fds[keys].revents)) console_.mark_gone();
    if (wake >= 0 && fds[wake].revents) drain_signal_wake();
}

Device* installed = nullptr;

}  // namespace

std::unique_ptr<Device> make_real_device() { return std::make_unique<RealDevice>(); }

Device& device() {
    if (installed) return *installed;
    static RealDevice real;
    return real;
}

void install_device(Device* d) { installed = d; }

void end_program(int code) {
    device().exit_program(code);
    std::abort();  // a device's exit_program never returns
}

std::string env_value(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string current_directory() {
    char* cwd = ::getcwd(nullptr, 0);  // any length
    std::string s = cwd ? cwd : "";
    std::free(cwd);
    return s;
}

}  // namespace zorvane::platform
