// The real machine: the door's clock, the caller's line, the local console and the printers on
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

// A socket whose peer has closed (or shut its sending side) reports POLLRDHUP: the caller has
// gone, whatever the wait was watching.
bool hung_up(short revents) { return (revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0; }

constexpr std::int64_t draw_interval_ms = 20;  // at most about 50 drawings a second
constexpr std::int64_t coarse_margin_ms = 5;   // more than the budget clock's tick

// The state of the real machine and what its line, console and end do with it; the faces
// below give it out by concern. The line and the console share one input budget, so that one
// poll() looks at both.
class Machine {
public:
    Machine() : start_wall_(::time(nullptr)), start_mono_(clock_ms()) {}
    ~Machine() { release(); }

    std::time_t start_wall_time() const { return start_wall_; }
    std::int64_t start_monotonic_ms() const { return start_mono_; }

    bool line_attach(int port_number) {
        budget_.look_now();
        if (!line_.open(port_number, line_name())) return false;
        console().refuse_if_line(line_.terminal_devices());
        line_rows_seen_ = line_.rows();
        return true;
    }
    void line_detach() {
        line_.close();
        budget_.look_now();
    }
    bool line_attached() const { return line_.is_open(); }
    int line_attach_errno() const { return line_.open_errno(); }
    int line_read(std::uint8_t* buf, int max);
    int line_write(const std::uint8_t* buf, int count) { return line_.write(buf, count); }
    void line_flush() { line_.flush(); }
    void line_discard_output() { line_.discard_output(); }
    bool line_carrier();
    bool line_may_have_news();
    bool line_cts() {
        look();
        return cts_;
    }
    void line_set_dtr(bool raised) { line_.set_dtr(raised); }
    bool line_is_serial_tty() const { return line_.is_serial_tty(); }
    bool line_is_socket() const { return line_.is_socket(); }
    int line_rows() const { return line_.rows(); }
    unsigned line_size_changes() const { return line_size_changes_; }
    void line_prepare_wait(WaitList& list, WaitFor what);
    void line_end_wait(const WaitList& list);

    bool console_present() { return console().present(); }
    // The terminal is opened once: one that is not there, or has gone, does not come back.
    bool console_absent_for_good() { return !console().present(); }
    int console_read(std::uint8_t* buf, int max);
    bool console_write(const char* buf, std::size_t count) { return console().write(buf, count); }
    int console_read_keys(std::uint8_t* buf, int max);
    bool console_show(const ScreenImage& screen, std::string_view written);
    int console_rows() { return console().rows(); }
    unsigned console_size_changes() const { return size_changes_; }
    void console_suspend() {
        draw_screen();
        leave_screen();
        console().suspend();
    }
    void console_resume() {
        console().resume();
        budget_.look_now();
        if (display_) display_->invalidate();
    }
    int run_shell(const std::string& program);
    void console_prepare_wait(WaitList& list, WaitFor what);
    void console_end_wait(const WaitList& list);

    bool printer_put(int index, std::uint8_t byte) {
        return printers_.put(index, byte, env_value("ZORPRINTER"));
    }

    void error_output(std::string_view text);

    [[noreturn]] void exit_program(int code) {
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
    // The same of the caller's pty.
    int line_rows_seen_ = 0;
    unsigned line_size_changes_ = 0;
    // What the last look saw of the line and the console (see input_budget.h).
    InputBudget budget_;
    bool carrier_ = true;
    bool cts_ = true;
    unsigned looks_told_ = 0;  // the budget's looks when line_may_have_news last answered
    // Where the line's and the console's descriptors stand in the wait under way.
    int line_in_ = -1, line_out_ = -1, keys_in_ = -1;
};

// Polls the line and the console once when a look is due, and takes the modem lines then.
void Machine::look() {
    const int console_fd = console().poll_fd();
    if (!budget_.look(budget_clock_ms(), line_.read_fd(), line_.write_fd(), console_fd)) return;
    if (budget_.line_hung_up()) line_.mark_lost();
    if (budget_.console_hung_up()) console_.mark_gone();
    carrier_ = line_.modem_carrier();
    cts_ = line_.cts();
}

int Machine::line_read(std::uint8_t* buf, int max) {
    if (!line_.lost() && max > 0) {
        look();
        if (!budget_.line_ready()) return line_.lost() ? -1 : 0;
    }
    const int n = line_.read(buf, max);
    if (n < max) budget_.line_drained();
    return n;
}

bool Machine::line_carrier() {
    if (!line_.is_open() || line_.lost() || hangup_received()) return false;
    look();
    return !line_.lost() && carrier_;
}

bool Machine::line_may_have_news() {
    if (!line_.is_open() || line_.lost() || hangup_received()) return true;
    look();
    const bool looked = budget_.looks() != looks_told_;
    looks_told_ = budget_.looks();
    return looked || !carrier_ || budget_.line_ready() || line_.lost();
}

// Raw console bytes, read only when the last look saw some waiting.
int Machine::console_take(std::uint8_t* buf, int max) {
    if (console_.poll_fd() < 0 || max <= 0) return 0;
    look();
    if (!budget_.console_ready()) return 0;
    const int n = console_.read(buf, max);
    if (n < max) budget_.console_drained();
    return n;
}

int Machine::console_read(std::uint8_t* buf, int max) {
    if (!console().present()) return 0;
    return console_take(buf, max);
}

int Machine::console_read_keys(std::uint8_t* buf, int max) {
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

bool Machine::console_show(const ScreenImage& screen, std::string_view written) {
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
    if (!written.empty() &&
        budget_clock_ms() + coarse_margin_ms >= last_draw_ms_ + draw_interval_ms)
        draw_if_due();
    return console_.present();
}

// Draws a changed screen unless the last drawing is less than the interval ago; then returns
// when the next may be (-1: nothing is waiting to be drawn).
std::int64_t Machine::draw_if_due() {
    if (!screen_pending_) return -1;
    const std::int64_t due = last_draw_ms_ + draw_interval_ms;
    if (clock_ms() < due) return due;
    draw_screen();
    return -1;
}

// Brings the console up to date with the door's cells, in one write.
void Machine::draw_screen() {
    if (!screen_pending_ || !console_.present() || console_.suspended()) return;
    screen_pending_ = false;
    last_draw_ms_ = clock_ms();
    int rows = 0, columns = 0;
    console_.window_size(rows, columns);  // one look at the terminal for both
    std::string out = display_->render(screen_, rows, columns);
    if (out.empty()) return;
    screen_drawn_ = true;
    console_.write(out.data(), out.size());
    if (console_.stalled()) display_->invalidate();  // some of it was lost: repaint all later
}

// Normal colours and the cursor shown, for whoever uses the terminal next.
void Machine::leave_screen() {
    if (!screen_drawn_ || !console_.present() || console_.suspended()) return;
    std::string out = display_->finish();
    console_.write(out.data(), out.size());
}

int Machine::run_shell(const std::string& program) {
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
void Machine::check_console_size() {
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

// Whatever the door produced goes out before it blocks; what the line does not take now
// (or did not take at the last write) makes the wait watch for room, so it is sent as soon as
// the line drains. A line that has hung up is watched for
// nothing (hang-up and errors are still reported).
void Machine::line_prepare_wait(WaitList& list, WaitFor what) {
    if (line_.known_full() || !line_.flush()) what.line_output = true;
    const int rfd = line_.read_fd(), wfd = line_.write_fd();
    line_in_ = line_out_ = -1;
    if (rfd < 0) return;
    line_in_ = list.watch(rfd, what.line_input, wfd == rfd && what.line_output);
    if (wfd >= 0 && wfd != rfd) line_out_ = list.watch(wfd, false, what.line_output);
}

// A line that hung up is marked and left out of later waits, so that a gone peer never makes
// a wait spin.
void Machine::line_end_wait(const WaitList& list) {
    budget_.look_now();  // whatever woke the wait is looked at by the next check
    // The caller's pty may have a new size (a host whose pty is not the door's controlling
    // terminal sends no SIGWINCH: it is looked at on every wait; a socket or pipe has none).
    if (const int rows = line_.rows(); rows != line_rows_seen_) {
        line_rows_seen_ = rows;
        ++line_size_changes_;
    }
    if (!list.woke()) return;  // deadline, or a signal (EINTR): callers re-check
    if (list.writable(line_in_) || list.writable(line_out_)) line_.room_seen();
    if (list.hung_up(line_in_) || list.hung_up(line_out_)) line_.mark_lost();
}

// The local screen is brought up to date before the door blocks, or, when it was drawn a
// moment ago, as soon as the interval is over. A key decoded and not yet taken is ready now;
// a partial sequence (a lone Escape) resolves when its wait is over.
void Machine::console_prepare_wait(WaitList& list, WaitFor what) {
    const std::int64_t draw_at = draw_if_due();
    if (draw_at >= 0) list.wake_by(draw_at);
    keys_in_ = -1;
    if (!what.console_input) return;
    if (keys_) {
        const std::int64_t ready = keys_->ready_at();
        if (ready >= 0) list.wake_by(ready);
    }
    keys_in_ = list.watch(console().poll_fd(), true, false);
}

void Machine::console_end_wait(const WaitList& list) {
    check_console_size();
    budget_.look_now();
    draw_if_due();
    if (list.hung_up(keys_in_)) console_.mark_gone();
}

// One poll() of what the line and the console ask to be watched, and the signal pipe.
void wait_on(std::int64_t deadline_ms, WaitFor what, Line& line, Console& console) {
    WaitList list(deadline_ms);
    line.prepare_wait(list, what);
    console.prepare_wait(list, what);
    const int wake = list.watch(signal_wake_fd(), true, false);
    pollfd fds[WaitList::most];
    const int n = list.count();
    for (int i = 0; i < n; ++i) {
        const WaitList::Watched& w = list.at(i);
        fds[i] = {w.fd,
                  static_cast<short>((w.input ? POLLIN : 0) | (w.output ? POLLOUT : 0) | POLLRDHUP),
                  0};
    }
    const std::int64_t left = list.ready() ? 0 : list.deadline_ms() - clock_ms();
    const int timeout = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
    if (::poll(fds, static_cast<nfds_t>(n), timeout) > 0) {
        list.set_woke();
        for (int i = 0; i < n; ++i) {
            list.at(i).seen = fds[i].revents != 0;
            list.at(i).writable = (fds[i].revents & POLLOUT) != 0;
            list.at(i).hung_up = hung_up(fds[i].revents);
        }
    }
    console.end_wait(list);
    line.end_wait(list);
    if (list.seen(wake)) drain_signal_wake();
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

void Machine::error_output(std::string_view text) {
    constexpr int standard_error = 2;
    std::vector<int> others = line_.descriptors();
    if (others.empty()) others = descriptors_named_by(env_value("COMDEV"));
    for (int fd : console().descriptors()) others.push_back(fd);
    for (int fd : others)
        if (fd == standard_error || same_file(standard_error, fd)) return;
    write_all(standard_error, text);
}

// The machine by concern.
class MachineClock final : public Clock {
public:
    explicit MachineClock(Machine& m) : m_(m) {}
    std::int64_t monotonic_ms() override { return clock_ms(); }
    std::int64_t coarse_ms() override { return budget_clock_ms(); }
    std::time_t start_wall_time() override { return m_.start_wall_time(); }
    std::int64_t start_monotonic_ms() override { return m_.start_monotonic_ms(); }
    void wait(std::int64_t deadline_ms, WaitFor what, Line& line, Console& console) override {
        wait_on(deadline_ms, what, line, console);
    }
    bool hangup_signalled() override { return hangup_received(); }

private:
    Machine& m_;
};

class MachineLine final : public Line {
public:
    explicit MachineLine(Machine& m) : m_(m) {}
    bool attach(int port_number) override { return m_.line_attach(port_number); }
    int attach_errno() override { return m_.line_attach_errno(); }
    void detach() override { m_.line_detach(); }
    bool is_attached() override { return m_.line_attached(); }
    int read(std::uint8_t* buf, int max) override { return m_.line_read(buf, max); }
    int write(const std::uint8_t* buf, int count) override { return m_.line_write(buf, count); }
    void flush() override { m_.line_flush(); }
    void discard_output() override { m_.line_discard_output(); }
    bool has_carrier() override { return m_.line_carrier(); }
    bool may_have_news() override { return m_.line_may_have_news(); }
    bool clear_to_send() override { return m_.line_cts(); }
    void set_dtr(bool raised) override { m_.line_set_dtr(raised); }
    bool is_serial_tty() override { return m_.line_is_serial_tty(); }
    bool is_socket() override { return m_.line_is_socket(); }
    int caller_rows() override { return m_.line_rows(); }
    unsigned size_changes() override { return m_.line_size_changes(); }
    void prepare_wait(WaitList& list, WaitFor what) override { m_.line_prepare_wait(list, what); }
    void end_wait(const WaitList& list) override { m_.line_end_wait(list); }

private:
    Machine& m_;
};

class MachineConsole final : public Console {
public:
    explicit MachineConsole(Machine& m) : m_(m) {}
    bool present() override { return m_.console_present(); }
    bool absent_for_good() override { return m_.console_absent_for_good(); }
    int read(std::uint8_t* buf, int max) override { return m_.console_read(buf, max); }
    bool write(const char* buf, std::size_t count) override { return m_.console_write(buf, count); }
    int read_keys(std::uint8_t* buf, int max) override { return m_.console_read_keys(buf, max); }
    bool show(const ScreenImage& screen, std::string_view written) override {
        return m_.console_show(screen, written);
    }
    int rows() override { return m_.console_rows(); }
    unsigned size_changes() override { return m_.console_size_changes(); }
    void suspend() override { m_.console_suspend(); }
    void resume() override { m_.console_resume(); }
    int run_shell(const std::string& program) override { return m_.run_shell(program); }
    void prepare_wait(WaitList& list, WaitFor what) override {
        m_.console_prepare_wait(list, what);
    }
    void end_wait(const WaitList& list) override { m_.console_end_wait(list); }

private:
    Machine& m_;
};

class MachinePrinter final : public Printer {
public:
    explicit MachinePrinter(Machine& m) : m_(m) {}
    bool put(int index, std::uint8_t byte) override { return m_.printer_put(index, byte); }

private:
    Machine& m_;
};

class MachineProcess final : public Process {
public:
    explicit MachineProcess(Machine& m) : m_(m) {}
    void error_output(std::string_view text) override { m_.error_output(text); }
    [[noreturn]] void exit_program(int code) override { m_.exit_program(code); }

private:
    Machine& m_;
};

class RealMachine final : public RealDevice {
public:
    Clock& clock() override { return clock_; }
    Line& line() override { return line_; }
    Console& console() override { return console_; }
    Printer& printer() override { return printer_; }
    Process& process() override { return process_; }

private:
    Machine machine_;
    MachineClock clock_{machine_};
    MachineLine line_{machine_};
    MachineConsole console_{machine_};
    MachinePrinter printer_{machine_};
    MachineProcess process_{machine_};
};

RealMachine& the_real_machine() {
    static RealMachine real;
    return real;
}

}  // namespace

namespace {
std::string chosen_line_name;
}  // namespace

void set_line_name(const std::string& name) { chosen_line_name = name; }

std::string line_name() {
    return chosen_line_name.empty() ? env_value("COMDEV") : chosen_line_name;
}

InstalledDevices installed;

std::unique_ptr<RealDevice> make_real_device() { return std::make_unique<RealMachine>(); }

Clock& real_clock() { return *(installed.clock = &the_real_machine().clock()); }
Line& real_line() { return *(installed.line = &the_real_machine().line()); }
Console& real_console() { return *(installed.console = &the_real_machine().console()); }
Printer& real_printer() { return *(installed.printer = &the_real_machine().printer()); }
Process& real_process() { return *(installed.process = &the_real_machine().process()); }

void end_program(int code) {
    process().exit_program(code);
    std::abort();  // not reached: the compiler cannot see that a virtual exit never returns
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
