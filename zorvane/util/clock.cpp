// The door's one clock and its waits. The clock is the local wall time at start, broken down
// once, plus the monotonic time elapsed since: a clock step or a daylight-saving change
// does not move it.
#include "zorvane/util/clock.h"

#include <algorithm>

#include "zorvane/util/door_record.h"
#include "zorvane/util/numbers.h"

namespace zorvane {

DOOR_RECORD ClockState clock_state;

namespace {

constexpr std::int64_t ms_per_day = 86'400'000;
constexpr std::int64_t slice_ms = 50;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Breaks the clock's start down once; again only when another clock is installed.
void settle_start(platform::Clock& d) {
    ClockState& c = clock_state;
    std::time_t wall = d.start_wall_time();
    std::int64_t mono = d.start_monotonic_ms();
    if (c.start_known && c.start_wall == wall && c.start_mono == mono) return;
    c.start_known = true;
    c.start_wall = wall;
    c.start_mono = mono;
    c.date_day = -1;
    c.minute_until_mono = c.minute_from_mono;
    const std::tm* tm = std::localtime(&wall);
    if (!tm) {
        c.start_day = 0;
        c.start_ms_of_day = 0;
        return;
    }
    c.start_day = days_from_civil(tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday);
    int second = std::min(tm->tm_sec, 59);  // a leap second counts as the one before
    c.start_ms_of_day = ((tm->tm_hour * 60 + tm->tm_min) * 60 + second) * 1000LL;
}

struct ClockReading {
    std::int64_t day;        // day number of the door's date
    std::int64_t ms_of_day;  // milliseconds since the door's midnight
};

ClockReading read_clock() {
    platform::Clock& d = platform::clock();
    settle_start(d);
    std::int64_t elapsed = std::max<std::int64_t>(0, d.monotonic_ms() - clock_state.start_mono);
    std::int64_t total = clock_state.start_ms_of_day + elapsed;
    return {clock_state.start_day + total / ms_per_day, total % ms_per_day};
}

void serve_line() {
    if (hooks.line_service) hooks.line_service();
}

// A delay takes no bytes and no keys itself: it watches the line only while a service is
// there to take what arrives, so that pending input cannot make it return over and over.
platform::WaitFor delay_watch() {
    platform::Line& line = platform::line();
    platform::WaitFor what;
    what.line_input = hooks.line_service && line.is_attached() && line.has_carrier();
    what.line_output = false;
    what.console_input = false;
    return what;
}

}  // namespace

platform::WallTime door_now() {
    ClockReading r = read_clock();
    ClockState& c = clock_state;
    if (r.day != c.date_day) {
        civil_from_days(r.day, c.year, c.month, c.day);
        c.date_day = r.day;
    }
    platform::WallTime w;
    w.year = c.year;
    w.month = c.month;
    w.day = c.day;
    w.hour = static_cast<int>(r.ms_of_day / 3'600'000);
    w.minute = static_cast<int>(r.ms_of_day / 60'000 % 60);
    w.second = static_cast<int>(r.ms_of_day / 1000 % 60);
    w.hundredths = static_cast<int>(r.ms_of_day % 1000 / 10);
    return w;
}

Text<8> date_text() {
    platform::WallTime w = door_now();
    Text<8> t = two_digits(w.month);
    t += '-';
    t += two_digits(w.day);
    t += '-';
    t += two_digits(w.year - 1900);
    return t;
}

Text<6> date_yymmdd() {
    platform::WallTime w = door_now();
    Text<6> t = two_digits(w.year - 1900);
    t += two_digits(w.month);
    t += two_digits(w.day);
    return t;
}

Text<5> time_text() {
    platform::WallTime w = door_now();
    Text<5> t = two_digits(w.hour);
    t += ':';
    t += two_digits(w.minute);
    return t;
}

std::int32_t seconds_since_midnight() {
    platform::WallTime w = door_now();
    return w.hour * 3600 + w.minute * 60 + w.second;
}

std::int32_t msecs_since_midnight() {
    platform::WallTime w = door_now();
    return w.hour * 3'600'000 + w.minute * 60'000 + w.second * 1000 + w.hundredths * 10;
}

// The minute from the clock reading alone: the paging path asks for it on every line.
std::uint16_t minutes_since_midnight() {
    platform::Clock& d = platform::clock();
    settle_start(d);
    ClockState& c = clock_state;
    // Inside the minute kept, a coarse look is enough: it sees the next minute at most a tick
    // late, and costs no read of the hardware clock (two calls a displayed line).
    const std::int64_t seen = d.coarse_ms();
    if (seen >= c.minute_from_mono && seen < c.minute_until_mono) return c.minute;
    const std::int64_t now = d.monotonic_ms();
    if (now >= c.minute_from_mono && now < c.minute_until_mono) return c.minute;
    const std::int64_t elapsed = now - c.start_mono;
    const std::int64_t ms_of_day =
        (c.start_ms_of_day + std::max<std::int64_t>(0, elapsed)) % ms_per_day;
    c.minute = static_cast<std::uint16_t>(ms_of_day / 60'000);
    if (elapsed >= 0) {  // before the start the reading stays the start's: nothing is kept
        c.minute_from_mono = now - ms_of_day % 60'000;
        c.minute_until_mono = c.minute_from_mono + 60'000;
    }
    return c.minute;
}

void delay_ms(std::int32_t n) {
    if (n <= 0) return;
    platform::Clock& d = platform::clock();
    std::int64_t until_midnight = ms_per_day - read_clock().ms_of_day;
    std::int64_t deadline = d.monotonic_ms() + std::min<std::int64_t>(n, until_midnight);
    // After SIGHUP or SIGTERM nobody is left to read what a pause was for.
    while (d.monotonic_ms() < deadline && !d.hangup_signalled())
        wait_until(deadline, delay_watch());
}

bool caller_gone() {
    platform::Line& line = platform::line();
    return platform::clock().hangup_signalled() || (line.is_attached() && !line.has_carrier());
}

bool delay_ms_while_caller_on(std::int32_t n) {
    platform::Clock& d = platform::clock();
    const std::int64_t deadline = d.monotonic_ms() + std::max<std::int32_t>(n, 0);
    while (!caller_gone() && d.monotonic_ms() < deadline) wait_until(deadline, delay_watch());
    return !caller_gone();
}

void give_up_slice() { wait_until(platform::clock().monotonic_ms() + slice_ms); }

void set_line_service(LineService service) { hooks.line_service = service; }

void send_gathered_output() {
    serve_line();
    platform::line().flush();
}

void wait_until(std::int64_t deadline_ms, platform::WaitFor what) {
    if (platform::clock().monotonic_ms() < deadline_ms) platform::wait(deadline_ms, what);
    serve_line();
}

}  // namespace zorvane
