#include "zorvane/platform/signal_rules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "zorvane/platform/device.h"

namespace zorvane::platform {

SignalState signals;

namespace {

volatile std::sig_atomic_t hangup_flag = 0;
volatile std::sig_atomic_t wake_write_fd = -1;  // the handler's copy, set before it is installed

void on_hangup(int) {
    int saved_errno = errno;
    hangup_flag = 1;
    if (wake_write_fd >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_write_fd, &b, 1);  // full pipe: already woken
    }
    errno = saved_errno;
}

// A window size change only wakes the wait, which then reads the console's new size.
void on_window_change(int) {
    int saved_errno = errno;
    if (wake_write_fd >= 0) {
        char b = 2;
        [[maybe_unused]] ssize_t n = ::write(wake_write_fd, &b, 1);
    }
    errno = saved_errno;
}

// Without SA_RESTART a blocking call returns so that the door notices (SIGHUP, SIGTERM).
void set_disposition(int sig, void (*handler)(int), int flags = 0) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    ::sigaction(sig, &sa, nullptr);
}

// SIGXFSZ: a write past the file-size limit fails with EFBIG, a write error like a full disk.
constexpr int ignored_signals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE, SIGXFSZ};
constexpr int hangup_signals[] = {SIGHUP, SIGTERM};

}  // namespace

int install_signal_rules() {
    int failure = 0;
    if (!signals.installed) {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            signals.wake_read = fds[0];
            signals.wake_write = fds[1];
            wake_write_fd = fds[1];
        } else {
            failure = errno;
        }
        signals.installed = true;
    }
    for (int sig : ignored_signals) set_disposition(sig, SIG_IGN);
    for (int sig : hangup_signals) set_disposition(sig, on_hangup);
    set_disposition(SIGWINCH, on_window_change, SA_RESTART);  // the poll wakes all the same
    return failure;
}

bool hangup_received() { return hangup_flag != 0; }

int signal_wake_fd() { return signals.wake_read; }

void drain_signal_wake() {
    if (signals.wake_read < 0) return;
    char buf[64];
    while (::read(signals.wake_read, buf, sizeof buf) > 0) {
    }
}

void default_signal_dispositions() {
    for (int sig : ignored_signals) set_disposition(sig, SIG_DFL);
    for (int sig : hangup_signals) set_disposition(sig, SIG_DFL);
    set_disposition(SIGWINCH, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace zorvane::platform
