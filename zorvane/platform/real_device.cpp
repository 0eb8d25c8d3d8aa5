// The real device: the door's clock, the caller's line, the local console and the printer on
// Linux, and the one blocking wait that watches them all.
#include "zorvane/platform/real_device.h"

#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "zorvane/platform/caller_line.h"
#include "zorvane/platform/console_terminal.h"
#include "zorvane/platform/input_budget.h"
#include "zorvane/platform/key_decoder.h"
#include "zorvane/platform/monotonic_clock.h"
#include "zorvane/platform/printer_port.h"
#include "zorvane/platform/screen_display.h"
#include "zorvane/platform/signal_rules.h"
#include "zorvane/platform/terminal.h"

namespace zorvane::platform {

namespace {

bool hung_up(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

constexpr std::int64_t draw_interval_ms = 20;  // at most about 50 drawings a second
constexpr std::int64_t coarse_margin_ms = 5;   // more than the budget clock's tick

class RealDevice final : public Device {
public:
    RealDevice() : start_wall_(::time(nullptr)), start_mono_(clock_ms()) {}
    ~RealDevice() override { release(); }

    std::int64_t monotonic_ms() override { return clock_ms(); }
    std::time_t start_wall_time() override { return start_wall_; }
    std::int64_t start_monotonic_ms() override { return start_mono_; }

    bool line_attach(int port_number) override {
        budget_.look_now();
        if (!line_.open(port_number, line_name())) return false;
        console().refuse_if_line(line_.terminal_devices());
        return true;
    }
    void line_detach() override {
        line_.close();
        budget_.look_now();
    }
    bool line_attached() override { return line_.is_open(); }
    int line_read(std::uint8_t* buf, int max) override;
    int line_write(const std::uint8_t* buf, int count) override { return line_.write(buf, count); }
    void line_flush() override { line_.flush(); }
    bool line_carrier() override;
    bool line_cts() override {
        look();
        return cts_;
    }
    void line_set_dtr(bool raised) override { line_.set_dtr(raised); }
    bool line_is_serial_tty() override { return line_.is_serial_tty(); }
    bool line_is_socket() override { return line_.is_socket(); }
    int line_rows() override { return line_.rows(); }

    bool console_present() override { return console().present(); }
    int console_read(std::uint8_t* buf, int max) override;
    bool console_write(const char* buf, std::size_t count) override {
        return console().write(buf, count);
    }
    int console_read_keys(std::uint8_t* buf, int max) override;
    bool console_show(const ScreenImage& screen, std::string_view written) override;
    int console_rows() override { return console().rows(); }
    unsigned console_size_changes() override { return size_changes_; }
    void console_suspend() override {
        draw_screen();
        leave_screen();
        console().suspend();
    }
    void console_resume() override {
        console().resume();
        budget_.look_now();
        if (display_) display_->invalidate();
    }
    int run_shell(const std::string& program) override;

    bool printer_put(int index, std::uint8_t byte) override {
        return printers_.put(index, byte, env_value("ZORPRINTER"));
    }

    void wait(std::int64_t deadline_ms, WaitFor what) override;

    bool hangup_signalled() override { return hangup_received(); }

    void error_output(std::string_view text) override;

    [[noreturn]] void exit_program(int code) override {
        draw_screen();
        leave_screen();
        release();
        std::fflush(nullptr);
        std::exit(code);
    }

private:
    // Opened on first use, so that the environment of the run decides, and checked against
    // the line as COMDEV names it then (and again when the line opens).
    ConsoleTerminal& console() {
        if (!console_opened_) open_console();
        return console_;
    }
    void open_console() {
        console_opened_ = true;
        console_.open(env_value("ZORCONSOLE"), line_name());
        if (line_.is_open()) console_.refuse_if_line(line_.terminal_devices());
        if (console_.present()) {  // a headless run needs neither
            display_.emplace(terminal_drawing());
            keys_.emplace(terminal_key_table());
            console_.window_size(seen_rows_, seen_columns_);
        }
    }

    void look();
    int console_take(std::uint8_t* buf, int max);
    void draw_screen();
    std::int64_t draw_if_due();
    void check_console_size();
    void leave_screen();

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
    // The local screen on the console: the door's cells, drawn lazily.
    std::optional<ScreenDisplay> display_;
    SequentialText sequential_;
    ScreenImage screen_;
    bool screen_pending_ = false;  // the cells changed since the last drawing
    bool screen_drawn_ = false;    // something was drawn: the terminal is left tidy at the end
    std::int64_t last_draw_ms_ = -draw_interval_ms;
    std::optional<KeyDecoder> keys_;
    // The console's window size as last seen, and how often it has changed.
    int seen_rows_ = 0, seen_columns_ = 0;
    unsigned size_changes_ = 0;
    // What the last look saw of the line and the console (see input_budget.h).
    InputBudget budget_;
    bool carrier_ = true;
    bool cts_ = true;
};

// Polls the line and the console once when a look is due, and takes the modem lines then.
void RealDevice::look() {
    const int console_fd = console().poll_fd();
    if (!budget_.look(budget_clock_ms(), line_.read_fd(), line_.write_fd(), console_fd)) return;
    if (budget_.line_hung_up()) line_.mark_lost();
    if (budget_.console_hung_up()) console_.mark_gone();
    carrier_ = line_.modem_carrier();
    cts_ = line_.cts();
}

int RealDevice::line_read(std::uint8_t* buf, int max) {
    if (!line_.lost() && max > 0) {
        look();
        if (!budget_.line_ready()) return line_.lost() ? -1 : 0;
    }
    const int n = line_.read(buf, max);
    if (n < max) budget_.line_drained();
    return n;
}

bool RealDevice::line_carrier() {
    if (!line_.is_open() || line_.lost() || hangup_received()) return false;
    look();
    return !line_.lost() && carrier_;
}

// Raw console bytes, read only when the last look saw some waiting.
int RealDevice::console_take(std::uint8_t* buf, int max) {
    if (console_.poll_fd() < 0 || max <= 0) return 0;
    look();
    if (!budget_.console_ready()) return 0;
    const int n = console_.read(buf, max);
    if (n < max) budget_.console_drained();
    return n;
}

int RealDevice::console_read(std::uint8_t* buf, int max) {
    if (!console().present()) return 0;
    return console_take(buf, max);
}

int RealDevice::console_read_keys(std::uint8_t* buf, int max) {
    if (!console().present() || max <= 0) return 0;
    // Decoding never makes more key bytes than it takes: what is read fits in max.
    if (keys_->held() < static_cast<std::size_t>(max)) {
        std::uint8_t raw[256];
        int room = std::min<int>(max - static_cast<int>(keys_->held()), sizeof raw);
        int n = console_take(raw, room);
        if (n > 0) keys_->feed(raw, static_cast<std::size_t>(n), clock_ms());
    }
    if (keys_->held() == 0) return 0;  // nothing typed: no clock read on the output path
    return keys_->take(buf, max, clock_ms());
}

bool RealDevice::console_show(const ScreenImage& screen, std::string_view written) {
    if (!console().present()) return true;
    if (!screen.direct) {
        if (written.empty()) return true;
        std::string text = sequential_.convert(written);
        return console_.write(text.data(), text.size());
    }
    screen_ = screen;
    screen_pending_ = true;
    // Streaming text is drawn now and then; the cursor moves and status drawing around it
    // wait for the door's next wait, so that no half-drawn status row flickers. The budget's
    // clock, which never runs ahead of the precise one, tells cheaply when it is not yet time.
    if (!written.empty() && budget_clock_ms() + coarse_margin_ms >= last_draw_ms_ + draw_interval_ms)
        draw_if_due();
    return console_.present();
}

// Draws a changed screen unless the last drawing is less than the interval ago; then returns
// when the next may be (-1: nothing is waiting to be drawn).
std::int64_t RealDevice::draw_if_due() {
    if (!screen_pending_) return -1;
    const std::int64_t due = last_draw_ms_ + draw_interval_ms;
    if (clock_ms() < due) return due;
    draw_screen();
    return -1;
}

// Brings the console up to date with the door's cells, in one write.
void RealDevice::draw_screen() {
    if (!screen_pending_ || !console_.present() || console_.suspended()) return;
    screen_pending_ = false;
    last_draw_ms_ = clock_ms();
    std::string out = display_->render(screen_, console_.rows(), console_.columns());
    if (out.empty()) return;
    screen_drawn_ = true;
    console_.write(out.data(), out.size());
    if (console_.stalled()) display_->invalidate();  // some of it was lost: repaint all later
}

// Normal colours and the cursor shown, for whoever uses the terminal next.
void RealDevice::leave_screen() {
    if (!screen_drawn_ || !console_.present() || console_.suspended()) return;
    std::string out = display_->finish();
    console_.write(out.data(), out.size());
}

int RealDevice::run_shell(const std::string& program) {
    draw_screen();
    leave_screen();
    int status = console().run_shell(program);
    budget_.look_now();
    if (display_) display_->invalidate();  // the shell has written over the screen
    if (keys_) keys_->reset();
    return status;
}

// A window of another size: the terminal's content is unknown (it may have reflowed), so the
// screen is drawn whole again, and the door is told to follow the new height. A console that
// is not the controlling terminal gets no SIGWINCH: its size is looked at on every wait.
void RealDevice::check_console_size() {
    if (!console_opened_ || !console_.present() || console_.suspended()) return;
    int rows = 0, columns = 0;
    console_.window_size(rows, columns);
    if (rows == seen_rows_ && columns == seen_columns_) return;
    seen_rows_ = rows;
    seen_columns_ = columns;
    ++size_changes_;
    if (display_) display_->invalidate();
    screen_pending_ = true;
}

// One poll() on the line, the console and the signal pipe. A line or console that has hung
// up is marked and left out of later waits, so that a gone peer never makes a wait spin.
void RealDevice::wait(std::int64_t deadline_ms, WaitFor what) {
    // Whatever the door produced goes out before it blocks; what the line does not take now
    // makes the wait watch for room, so it is sent as soon as the line drains.
    if (!line_.flush()) what.line_output = true;
    // The local screen is brought up to date before the door blocks, or, when it was drawn a
    // moment ago, as soon as the interval is over.
    std::int64_t draw_at = draw_if_due();
    if (draw_at >= 0) deadline_ms = std::min(deadline_ms, draw_at);
    if (what.console_input && keys_) {
        // A key decoded and not yet taken is ready now; a partial sequence (a lone Escape)
        // resolves when its wait is over.
        std::int64_t ready = keys_->ready_at();
        if (ready >= 0) deadline_ms = std::min(deadline_ms, ready);
    }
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
    int ready = ::poll(fds, n, timeout);
    check_console_size();
    budget_.look_now();  // whatever woke the wait is looked at by the next check
    draw_if_due();
    if (ready <= 0) return;  // deadline, or a signal (EINTR): callers re-check
    if (line_.output_pending()) line_.flush();
    if ((line_in >= 0 && hung_up(fds[line_in].revents)) ||
        (line_out >= 0 && hung_up(fds[line_out].revents)))
        line_.mark_lost();
    if (keys >= 0 && hung_up(fds[keys].revents)) console_.mark_gone();
    if (wake >= 0 && fds[wake].revents) drain_signal_wake();
}

// The descriptors COMDEV names before the line is open ("stdio": 0 and 1, "fd:N": N).
std::vector<int> descriptors_named_by(const std::string& comdev) {
    if (comdev == "stdio") return {0, 1};
    if (comdev.starts_with("fd:")) {
        int n = -1;
        auto [end, ec] = std::from_chars(comdev.data() + 3, comdev.data() + comdev.size(), n);
        if (ec == std::errc() && end == comdev.data() + comdev.size() && n >= 0) return {n};
    }
    return {};
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void RealDevice::error_output(std::string_view text) {
    constexpr int standard_error = 2;
    std::vector<int> others = line_.descriptors();
    if (others.empty()) others = descriptors_named_by(env_value("COMDEV"));
    for (int fd : console().descriptors()) others.push_back(fd);
    for (int fd : others)
        if (fd == standard_error || same_file(standard_error, fd)) return;
    write_all(standard_error, text);
}

}  // namespace

namespace {
std::string chosen_line_name;
}  // namespace

void set_line_name(const std::string& name) { chosen_line_name = name; }

std::string line_name() {
    return chosen_line_name.empty() ? env_value("COMDEV") : chosen_line_name;
}

Device* active_device = nullptr;

std::unique_ptr<Device> make_real_device() { return std::make_unique<RealDevice>(); }

Device& real_device() {
    static RealDevice real;
    active_device = &real;
    return real;
}

void install_device(Device* d) { active_device = d; }

void end_program(int code) {
    device().exit_program(code);
    std::abort();  // a device's exit_program never returns
}

std::string env_value(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::size_t free_stack_bytes() {
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    std::size_t size = 0;
    int r = ::pthread_attr_getstack(&attr, &low, &size);
    ::pthread_attr_destroy(&attr);
    if (r != 0) return 0;
    char here;
    std::uintptr_t top = reinterpret_cast<std::uintptr_t>(&here);
    std::uintptr_t bottom = reinterpret_cast<std::uintptr_t>(low);
    return top > bottom ? top - bottom : 0;
}

std::string current_directory() {
    char* cwd = ::getcwd(nullptr, 0);  // any length
    std::string s = cwd ? cwd : "";
    std::free(cwd);
    return s;
}

}  // namespace zorvane::platform
