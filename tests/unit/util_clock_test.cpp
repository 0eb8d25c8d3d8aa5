#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/fake_device.h"
#include "zorvane/util/clock.h"

using testing_support::FakeClock;
using testing_support::FakeDevice;
using namespace zorvane;

namespace {

// A line service that takes every byte the caller sent, as the serial driver's does.
FakeDevice* served_device = nullptr;
std::string served_bytes;
int service_calls = 0;

void take_line() {
    ++service_calls;
    std::uint8_t buf[64];
    int n;
    while ((n = served_device->FakeLine::read(buf, sizeof buf)) > 0)
        served_bytes.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
}

class UtilClock : public ::testing::Test {
protected:
    void SetUp() override {
        served_device = &dev;
        served_bytes.clear();
        service_calls = 0;
    }
    void TearDown() override { set_line_service(nullptr); }
    FakeDevice dev;  // 2005-03-09 14:05:00
};

}  // namespace

TEST_F(UtilClock, DateAndTimeTexts) {
    EXPECT_EQ(date_text().view(), "03-09-05");
    EXPECT_EQ(date_yymmdd().view(), "050309");
    EXPECT_EQ(time_text().view(), "14:05");
    dev.set_time_of_day(7, 5, 9);  // the next morning
    dev.advance_ms(250);
    EXPECT_EQ(time_text().view(), "07:05");
    EXPECT_EQ(date_text().view(), "03-10-05");
    EXPECT_EQ(seconds_since_midnight(), 7 * 3600 + 5 * 60 + 9);
    EXPECT_EQ(msecs_since_midnight(), (7 * 3600 + 5 * 60 + 9) * 1000 + 250);
    EXPECT_EQ(minutes_since_midnight(), 7 * 60 + 5);
    platform::WallTime w = door_now();
    EXPECT_EQ(w.hundredths, 25);
}

// The minute of the day agrees with the full reading at every step: just before and after a
// minute's end, over midnight, after the clock was set back, and with another device's start.
TEST_F(UtilClock, MinuteOfTheDayFollowsTheClockAtEveryStep) {
    auto full = [] {
        const platform::WallTime w = door_now();
        return w.hour * 60 + w.minute;
    };
    const std::int64_t steps[] = {0, 59'999, 1, 1, 59'998, 1, 1, 3'600'000, 1};
    for (const std::int64_t step : steps) {
        dev.advance_ms(step);
        EXPECT_EQ(minutes_since_midnight(), full()) << dev.now;
    }
    dev.set_time_of_day(23, 59, 59);
    EXPECT_EQ(minutes_since_midnight(), 23 * 60 + 59);
    dev.advance_ms(1000);
    EXPECT_EQ(minutes_since_midnight(), 0);
    dev.now -= 2000;  // a clock that runs back is read again, not answered from the last minute
    EXPECT_EQ(minutes_since_midnight(), full());
    EXPECT_EQ(minutes_since_midnight(), 23 * 60 + 59);
    FakeDevice other(2001, 1, 1, 8, 30, 0);  // another start at the same monotonic time
    other.now = dev.now;
    EXPECT_EQ(minutes_since_midnight(), full());
    EXPECT_EQ(minutes_since_midnight(), 8 * 60 + 30 + static_cast<int>(dev.now / 60'000));
}

// The minute kept is looked at through the coarse clock: the next minute shows at most the
// coarse clock's lag late, never early, and a clock that runs back is still read again.
TEST_F(UtilClock, MinuteOfTheDaySeenThroughALaggingCoarseClock) {
    dev.coarse_lag = 4;
    const int start = 14 * 60 + 5;
    EXPECT_EQ(minutes_since_midnight(), start);
    dev.advance_ms(59'999);
    EXPECT_EQ(minutes_since_midnight(), start);
    dev.advance_ms(1);  // the next minute has begun; the coarse clock has not seen it yet
    EXPECT_EQ(minutes_since_midnight(), start);
    dev.advance_ms(4);
    EXPECT_EQ(minutes_since_midnight(), start + 1);
    dev.now -= 60'000;
    EXPECT_EQ(minutes_since_midnight(), start);
}

TEST_F(UtilClock, CalendarRollsOverMonthsYearsAndCenturies) {
    struct Case {
        int year, month, day;
        const char* next_day;
    } cases[] = {
        {1999, 12, 31, "000101"},
        {2004, 2, 28, "040229"},  // leap year
        {2005, 2, 28, "050301"},
        {2000, 2, 28, "000229"},  // a century that is a leap year
    };
    for (const Case& c : cases) {
        FakeClock other(c.year, c.month, c.day, 23, 59, 59);  // replaces the fixture's clock
        other.advance_ms(1000);
        EXPECT_EQ(date_yymmdd().view(), c.next_day);
        EXPECT_EQ(time_text().view(), "00:00");
    }
}

// A daylight-saving change does not move the door's clock: it counts elapsed time from the
// local time at start.
TEST_F(UtilClock, DaylightSavingChangeDoesNotJump) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    {
        FakeClock berlin(2005, 3, 27, 1, 30, 0);  // clocks went forward at 02:00
        berlin.advance_ms(60 * 60 * 1000);
        EXPECT_EQ(time_text().view(), "02:30");
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(UtilClock, DelayWaitsItsTimeInFewBlockingWaits) {
    dev.caller_types("typed ahead");  // nobody takes it during the pause: it must not spin
    dev.sysop_types("k");
    dev.advance_ms(10);
    delay_ms(1000);
    EXPECT_EQ(dev.now, 1010);
    EXPECT_LE(dev.waits, 2);
    delay_ms(0);
    delay_ms(-5);
    EXPECT_EQ(dev.now, 1010);
}

TEST_F(UtilClock, DelayEndsAtMidnight) {
    dev.set_time_of_day(23, 59, 59);
    dev.advance_ms(500);
    std::int64_t start = dev.now;
    delay_ms(1000);
    EXPECT_EQ(dev.now - start, 500);
    EXPECT_EQ(msecs_since_midnight(), 0);
    EXPECT_EQ(date_text().view(), "03-10-05");
}

TEST_F(UtilClock, DelayServesTheLineAndEndsAtHangup) {
    set_line_service(take_line);
    dev.attached = true;
    dev.caller_types_at(300, "abc");
    delay_ms(1000);
    EXPECT_EQ(served_bytes, "abc");  // taken while the delay waited
    EXPECT_EQ(dev.now, 1000);
    EXPECT_LE(dev.waits, 3);

    dev.hangup = true;
    delay_ms(5000);
    EXPECT_EQ(dev.now, 1000);
}

TEST_F(UtilClock, GiveUpSliceBlocksBrieflyAndEndsEarlyOnInput) {
    set_line_service(take_line);
    dev.attached = true;
    give_up_slice();
    EXPECT_EQ(dev.now, 50);
    EXPECT_EQ(dev.waits, 1);
    EXPECT_EQ(service_calls, 1);

    dev.caller_types_at(70, "x");
    give_up_slice();
    EXPECT_EQ(dev.now, 70);  // the byte ended the slice
    EXPECT_EQ(served_bytes, "x");

    dev.sysop_types("k");
    give_up_slice();
    EXPECT_EQ(dev.now, 70);  // a key ends it at once
}

TEST_F(UtilClock, WaitUntilWatchesWhatItIsToldAndServesTheLine) {
    set_line_service(take_line);
    dev.advance_ms(100);
    wait_until(50);
    EXPECT_EQ(dev.waits, 0);
    EXPECT_EQ(service_calls, 1);
    platform::WaitFor line_only;
    line_only.console_input = false;
    dev.sysop_types("k");  // not watched: the wait runs to its deadline
    wait_until(400, line_only);
    EXPECT_EQ(dev.now, 400);
    EXPECT_EQ(service_calls, 2);
}
