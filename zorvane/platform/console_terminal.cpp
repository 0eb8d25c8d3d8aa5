/*
 * Opens the sysop's terminal, refuses it when it shares a device with the caller's line, and
 * carries raw, non-blocking input and output on it. Opening picks the descriptors, compares
 * devices, and only then saves the modes and changes them, so close() and suspend() have something
 * to restore. Reads and writes set shared flags: a gone terminal ends all traffic, a stalled one
 * drops output, a suspended one is left to a shell. run_shell() uses suspend() and resume() to
 * lend the terminal to a child process.
 */
#include "zorvane/platform/console_terminal.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>

#include "zorvane/platform/monotonic_clock.h"
#include "zorvane/platform/signal_rules.h"

namespace zorvane::platform {

namespace {

constexpr int stall_limit_ms = 1000;  // output that cannot drain for this long is dropped
constexpr int unknown_rows = 25;
constexpr int unknown_columns = 80;

void add_devices(std::vector<dev_t>& all, const std::vector<dev_t>& more) {
    all.insert(all.end(), more.begin(), more.end());
}

// The devices COMDEV reaches, as far as that is known before the line is opened.
std::vector<dev_t> devices_named_by(const std::string& comdev) {
    // The list stays empty when COMDEV is empty or its number does not parse. The comparison in
    // open() then has no line device to match, and refuse_if_line() can repeat it with the line's
    // real devices.
    std::vector<dev_t> all;
    if (comdev == "stdio") {
        add_devices(all, terminal_devices_of_fd(0));
        add_devices(all, terminal_devices_of_fd(1));
    } else if (comdev.starts_with("fd:")) {
        int n = -1;
        auto [end, ec] = std::from_chars(comdev.data() + 3, comdev.data() + comdev.size(), n);
        if (ec == std::errc() && n >= 0) add_devices(all, terminal_devices_of_fd(n));
    } else if (!comdev.empty()) {
        add_devices(all, terminal_devices_of_path(comdev.c_str()));
    }
    return all;
}

// A terminal opened by name, blocking again once open (O_NONBLOCK only keeps a serial
// port without carrier from holding up the open).
int open_terminal(const char* path) {
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // A path to something other than a terminal, such as a plain file, is refused, because the
    // modes set later exist only on terminals.
    if (::isatty(fd) != 1) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Puts `fd` on `target` in a child about to exec (kept open across the exec).
void place_descriptor(int fd, int target) {
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand. A real dup2 gives a copy without it.
    if (fd == target)
        ::fcntl(fd, F_SETFD, 0);
    else
        ::dup2(fd, target);
}

}  // namespace

void ConsoleTerminal::open(const std::string& choice, const std::string& comdev) {
    close();
    if (choice == "none" || !open_descriptors(choice)) return;
    // Compared before any mode is touched, so a terminal that turns out to be the line is not
    // switched to raw mode by the console.
    if (is_line(devices_named_by(comdev))) {
        close();
        return;
    }
    save_mode(in_fd_, in_mode_);
    if (out_fd_ != in_fd_) save_mode(out_fd_, out_mode_);
    resume_modes();
}

bool ConsoleTerminal::open_descriptors(const std::string& choice) {
    if (!choice.empty()) {
        int fd = open_terminal(choice.c_str());
        if (fd < 0) return false;
        in_fd_ = out_fd_ = fd;
        owns_fd_ = true;
        return true;
    }
    if (::isatty(0) != 1 || ::isatty(1) != 1) return false;
    // The door's own terminal, reopened where possible so that its modes are the door's alone.
    char name[PATH_MAX];
    int fd = ::ttyname_r(0, name, sizeof name) == 0 ? open_terminal(name) : -1;
    if (fd >= 0) {
        in_fd_ = out_fd_ = fd;
        owns_fd_ = true;
    } else {
        // Descriptors 0 and 1 were inherited, so owns_fd_ stays false and close() restores their
        // modes but leaves them open.
        in_fd_ = 0;
        out_fd_ = 1;
    }
    return true;
}

bool ConsoleTerminal::is_line(const std::vector<dev_t>& line_devices) const {
    std::vector<dev_t> mine = terminal_devices_of_fd(in_fd_);
    if (out_fd_ != in_fd_) add_devices(mine, terminal_devices_of_fd(out_fd_));
    // A console whose device cannot be told (an unresolved alias) might be the line.
    return mine.empty() || share_a_device(mine, line_devices);
}

void ConsoleTerminal::refuse_if_line(const std::vector<dev_t>& line_devices) {
    if (in_fd_ >= 0 && is_line(line_devices)) close();
}

void ConsoleTerminal::close() {
    // Modes go back while the descriptors are still open. An owned terminal uses one descriptor
    // for both directions, so a single close is enough.
    if (out_fd_ != in_fd_) restore_mode(out_mode_);
    restore_mode(in_mode_);
    if (owns_fd_ && in_fd_ >= 0) ::close(in_fd_);
    in_fd_ = out_fd_ = -1;
    owns_fd_ = gone_ = suspended_ = stalled_ = false;
    in_mode_ = out_mode_ = SavedMode{};
}

int ConsoleTerminal::read(std::uint8_t* buf, int max) {
    if (poll_fd() < 0 || max <= 0) return 0;
    for (;;) {
        ssize_t n = ::read(in_fd_, buf, static_cast<std::size_t>(max));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        gone_ = true;  // the terminal hung up
        return 0;
    }
}

bool ConsoleTerminal::wait_writable(int timeout_ms) {
    pollfd p{out_fd_, POLLOUT, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    // A hang-up counts as gone even if the poll also reports room to write.
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) gone_ = true;
    return r > 0 && (p.revents & POLLOUT) && !gone_;
}

// True also covers output dropped while suspended or stalled; false means the terminal has gone.
bool ConsoleTerminal::write(const char* buf, std::size_t count) {
    if (!present() || suspended_ || count == 0) return true;
    if (stalled_) {
        // Polls without waiting, so a stalled terminal costs the full delay once and not again on
        // each write.
        if (!wait_writable(0)) return !gone_;
        stalled_ = false;
    }
    std::int64_t deadline = clock_ms() + stall_limit_ms;
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(out_fd_, buf + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The waits of one call share the deadline: after 300 ms spent waiting, the next wait
            // gets at most 700 ms. When it runs out, the bytes after `done` are dropped.
            std::int64_t left = deadline - clock_ms();
            if (left > 0 && wait_writable(static_cast<int>(left))) continue;
            if (gone_) return false;
            stalled_ = true;  // a terminal that does not read must not stop the door
            return true;
        }
        gone_ = true;
        return false;
    }
    return true;
}

int ConsoleTerminal::rows() const {
    winsize ws{};
    if (present() && ::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
    return unknown_rows;
}

int ConsoleTerminal::columns() const {
    winsize ws{};
    if (present() && ::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return unknown_columns;
}

void ConsoleTerminal::window_size(int& rows, int& columns) const {
    winsize ws{};
    const bool known = present() && ::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0;
    // Each dimension falls back separately: a reported size of 0 rows by 132 columns gives 25 and
    // 132.
    rows = known && ws.ws_row > 0 ? ws.ws_row : unknown_rows;
    columns = known && ws.ws_col > 0 ? ws.ws_col : unknown_columns;
}

void ConsoleTerminal::suspend() {
    if (!present() || suspended_) return;
    if (out_fd_ != in_fd_) restore_mode(out_mode_);
    restore_mode(in_mode_);
    // The saved modes are kept, since resume_modes() starts from them again.
    suspended_ = true;
}

void ConsoleTerminal::resume() {
    if (!suspended_) return;
    suspended_ = false;
    resume_modes();
}

void ConsoleTerminal::resume_modes() {
    enter_raw_mode(in_mode_);
    enter_nonblocking(in_mode_);
    if (out_fd_ != in_fd_) {
        enter_raw_mode(out_mode_);
        enter_nonblocking(out_mode_);
    }
}

// A shell on the door's own terminal may have moved the foreground to its own process group.
void ConsoleTerminal::take_terminal() {
    if (!share_a_device(terminal_devices_of_fd(in_fd_), {controlling_terminal()})) return;
    // tcsetpgrp from a background process group raises SIGTTOU, which would stop the door;
    // ignoring it lets the call succeed.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTTOU, &ignore, &old);
    ::tcsetpgrp(in_fd_, ::getpgrp());
    ::sigaction(SIGTTOU, &old, nullptr);
}

int ConsoleTerminal::run_shell(const std::string& program) {
    if (!present()) return -1;
    std::string path = program.empty() ? "/bin/sh" : program;
    // A console that was already suspended before the call stays suspended after it.
    bool was_suspended = suspended_;
    suspend();
    int report[2];  // the child writes errno here when the program cannot be started
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (!was_suspended) resume();
        return -1;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        // Moved to 10 or above first, so that filling 0 to 2 cannot overwrite the pipe; it then
        // settles on 3, just below the range being closed.
        int report_fd = ::fcntl(report[1], F_DUPFD_CLOEXEC, 10);
        place_descriptor(in_fd_, 0);
        place_descriptor(out_fd_, 1);
        place_descriptor(out_fd_, 2);
        ::dup3(report_fd, 3, O_CLOEXEC);
        ::close_range(4, ~0U, 0);  // the console on 0..2 and nothing else, the line least of all
        // Ignored signals stay ignored across exec, so without this the shell would inherit the
        // door's rules.
        default_signal_dispositions();
        char* argv[] = {path.data(), nullptr};
        ::execvp(path.c_str(), argv);
        int e = errno;
        [[maybe_unused]] ssize_t n = ::write(3, &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    bool started = pid > 0;
    if (started) {
        int e;
        ssize_t n;
        do {
            // A successful exec closes the child's end and the read returns 0. A full int means
            // exec failed. This depends on the parent having closed its own write end, or the read
            // would never end.
            n = ::read(report[0], &e, sizeof e);
        } while (n < 0 && errno == EINTR);
        started = n != static_cast<ssize_t>(sizeof e);
    }
    ::close(report[0]);
    int status = 0;
    // A child whose exec failed is waited for too, so it does not remain as a zombie.
    if (pid > 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Comes before resume(), because changing terminal modes from a background process group would
    // also raise SIGTTOU.
    take_terminal();
    if (!was_suspended) resume();
    if (!started) return -1;
    // A shell killed by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zorvane::platform
