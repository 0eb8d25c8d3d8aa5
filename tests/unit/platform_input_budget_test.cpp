// The input budget on real descriptors (pipes), with the clock given by the test.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include "zorvane/platform/input_budget.h"

namespace {

using zorvane::platform::InputBudget;

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void put(const char* s) { ASSERT_EQ(::write(fd[1], s, 1), 1); }
    void close_writer() {
        ::close(fd[1]);
        fd[1] = -1;
    }
};

constexpr std::int64_t step = InputBudget::look_interval_ms;

// Between looks the budget answers from what it last saw: a byte that arrives then waits for
// the next look (or the next wait), and one seen stays seen until a read drains the line.
TEST(InputBudget, LooksAtMostOncePerIntervalAndKeepsWhatItSaw) {
    Pipe line, keys;
    InputBudget b;
    EXPECT_TRUE(b.look(1000, line.fd[0], -1, keys.fd[0]));  // the first check looks
    EXPECT_FALSE(b.line_ready());
    EXPECT_FALSE(b.console_ready());

    line.put("k");
    EXPECT_FALSE(b.look(1000 + step - 1, line.fd[0], -1, keys.fd[0]));
    EXPECT_FALSE(b.line_ready());  // not looked at yet
    EXPECT_TRUE(b.look(1000 + step, line.fd[0], -1, keys.fd[0]));
    EXPECT_TRUE(b.line_ready());
    EXPECT_FALSE(b.console_ready());

    b.line_drained();  // a short read took what there was
    EXPECT_FALSE(b.line_ready());

    keys.put("x");
    b.look_now();  // after a wait: whatever woke it is looked at at once
    EXPECT_TRUE(b.look(1000 + step, line.fd[0], -1, keys.fd[0]));
    EXPECT_TRUE(b.line_ready());  // the byte was never read
    EXPECT_TRUE(b.console_ready());
    EXPECT_FALSE(b.line_hung_up());
}

TEST(InputBudget, SeesAHangUpOnEitherDescriptorOfTheLine) {
    for (bool on_write_side : {false, true}) {
        SCOPED_TRACE(on_write_side ? "write side" : "read side");
        Pipe in, out;
        InputBudget b;
        const int read_fd = in.fd[0];
        const int write_fd = on_write_side ? out.fd[0] : read_fd;  // polled for errors only
        EXPECT_TRUE(b.look(0, read_fd, write_fd, -1));
        EXPECT_FALSE(b.line_hung_up());
        (on_write_side ? out : in).close_writer();
        EXPECT_TRUE(b.look(step, read_fd, write_fd, -1));
        EXPECT_TRUE(b.line_hung_up());
        EXPECT_EQ(b.line_ready(), !on_write_side);  // a hung-up read side reads as the end
    }
}

// The coarse clock the budget and the minute checks read is the monotonic clock at the last
// tick: never ahead of it, and behind it by at most a few milliseconds.
TEST(InputBudget, CoarseClockTrailsTheMonotonicClockClosely) {
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t coarse = zorvane::platform::budget_clock_ms();
        timespec ts;
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        const std::int64_t precise = ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
        EXPECT_LE(coarse, precise);
        EXPECT_LE(precise - coarse, 10);
    }
}

}  // namespace
