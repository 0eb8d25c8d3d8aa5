/*
 * Polls the line and the console together with a zero timeout and keeps the result as flags. Each
 * look that is due sets all four flags afresh, so a ready flag cleared after a drained read can
 * only come back here.
 */
#include "zorvane/platform/input_budget.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace zorvane::platform {

namespace {

// The longest coarse tick accepted: a 4 ms tick passes, a 10 ms tick selects CLOCK_MONOTONIC.
constexpr long finest_coarse_tick_ns = 5'000'000;

// Hang-up and error count as ready, so that a read is tried and meets the end or the error itself.
bool ready(short revents) { return (revents & (POLLIN | POLLHUP | POLLERR)) != 0; }
// POLLRDHUP: a socket's peer has closed.
bool hung_up(short revents) { return (revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0; }

clockid_t budget_clock() {
    timespec res{};
    const bool coarse_fine_enough = ::clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0 &&
                                    res.tv_sec == 0 && res.tv_nsec <= finest_coarse_tick_ns;
    return coarse_fine_enough ? CLOCK_MONOTONIC_COARSE : CLOCK_MONOTONIC;
}

}  // namespace

std::int64_t budget_clock_ms() {
    // Chosen once, so that all times come from the same clock and stay comparable.
    static const clockid_t id = budget_clock();
    timespec ts;
    ::clock_gettime(id, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

bool InputBudget::look(std::int64_t now_ms, int line_read_fd, int line_write_fd, int console_fd) {
    if (now_ms < next_look_ms_) return false;
    // A look at 1000 makes calls at 1000 and 1001 return false; 1002 polls again.
    next_look_ms_ = now_ms + look_interval_ms;
    ++looks_;
    pollfd fds[3];
    nfds_t n = 0;
    int line_in = -1, line_out = -1, keys = -1;
    if (line_read_fd >= 0) {
        fds[n] = {line_read_fd, POLLIN | POLLRDHUP, 0};
        line_in = static_cast<int>(n++);
    }
    if (line_write_fd >= 0 && line_write_fd != line_read_fd) {
        fds[n] = {line_write_fd, POLLRDHUP, 0};  // hang-up and errors are reported anyway
        line_out = static_cast<int>(n++);
    }
    if (console_fd >= 0) {
        fds[n] = {console_fd, POLLIN, 0};
        keys = static_cast<int>(n++);
    }
    int r = 0;
    if (n > 0) {
        do {
            r = ::poll(fds, n, 0);
        } while (r < 0 && errno == EINTR);
    }
    if (r < 0) {  // the kernel could not say: let the reads find out
        line_ready_ = console_ready_ = true;
        line_hung_up_ = console_hung_up_ = false;
        return true;
    }
    // An index of -1 (source not polled) yields 0, which clears that source's flags.
    auto revents = [&](int i) -> short { return i >= 0 && r > 0 ? fds[i].revents : 0; };
    line_ready_ = ready(revents(line_in));
    line_hung_up_ = hung_up(revents(line_in)) || hung_up(revents(line_out));
    console_ready_ = ready(revents(keys));
    console_hung_up_ = hung_up(revents(keys));
    return true;
}

}  // namespace zorvane::platform
