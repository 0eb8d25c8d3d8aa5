// When the door's checks of its input sources cost system calls. The door asks "has the caller
// sent a byte, has the sysop typed a key, is the caller still there?" for every piece of text it
// shows; asking the kernel each time costs more than the text itself. The budget answers from
// what one poll() of every source at once last saw, and polls again only once the look interval
// of the coarse monotonic clock (read without a system call) is over, or at once after the door
// has waited (the wait may have seen anything). A source seen ready stays ready until a read
// finds it drained, so a byte already waiting is never held back by the interval.
#pragma once

#include <cstdint>

namespace zorvane::platform {

class InputBudget {
public:
    // At most this long between looks while the door is busy: Ctrl-S, Ctrl-K, a sysop key and
    // a hang-up are all seen within a few milliseconds (a coarse clock tick at most).
    static constexpr std::int64_t look_interval_ms = 2;

    // Polls the line's descriptors and the console's (-1: none) without blocking when a look is
    // due at `now_ms`; true when it did.
    bool look(std::int64_t now_ms, int line_read_fd, int line_write_fd, int console_fd);
    // The next check looks again, whatever the clock says.
    void look_now() { next_look_ms_ = INT64_MIN; }

    // Looks taken so far: what was seen can have changed only when this has moved.
    unsigned looks() const { return looks_; }
    bool line_ready() const { return line_ready_; }
    bool line_hung_up() const { return line_hung_up_; }
    bool console_ready() const { return console_ready_; }
    bool console_hung_up() const { return console_hung_up_; }
    // A read took less than it asked for: nothing more is waiting until the next look.
    void line_drained() { line_ready_ = false; }
    void console_drained() { console_ready_ = false; }

private:
    std::int64_t next_look_ms_ = INT64_MIN;
    unsigned looks_ = 0;
    bool line_ready_ = false;
    bool line_hung_up_ = false;
    bool console_ready_ = false;
    bool console_hung_up_ = false;
};

// Milliseconds of the monotonic clock the budget counts in: the coarse clock (no system call,
// no time-stamp read) when its tick is fine enough for the look interval, else the precise one.
std::int64_t budget_clock_ms();

}  // namespace zorvane::platform
