// Date and time texts, clocks and waits. Every rule that reads the time reads this one clock:
// the local wall time at start plus the monotonic time elapsed since.
#pragma once

#include <cstdint>
#include <ctime>

#include "zorvane/platform/device.h"
#include "zorvane/util/hooks.h"
#include "zorvane/util/text.h"

namespace zorvane {

// What waits call to serve the caller's line while they block (hooks.line_service).
using LineService = void (*)();

struct ClockState {
    // The start of the door's clock broken down once: its local date as a day number
    // (days since 1970-01-01) and its time of day; refreshed when the clock's start changes.
    bool start_known = false;
    std::time_t start_wall = 0;
    std::int64_t start_mono = 0;
    std::int64_t start_day = 0;
    std::int64_t start_ms_of_day = 0;
    // The calendar date of the day last shown.
    std::int64_t date_day = -1;
    int year = 1970, month = 1, day = 1;
    // The minute of the day last read, and the monotonic times [from, until) it holds for.
    std::int64_t minute_from_mono = 0, minute_until_mono = 0;
    std::uint16_t minute = 0;
};
extern ClockState clock_state;

platform::WallTime door_now();
Text<8> date_text();    // MM-DD-YY
Text<6> date_yymmdd();  // YYMMDD
Text<5> time_text();    // HH:MM
std::int32_t seconds_since_midnight();
std::int32_t msecs_since_midnight();
std::uint16_t minutes_since_midnight();

// Waits n milliseconds, blocking (never spinning), serving the caller's line meanwhile.
// A wait that would cross midnight ends at midnight; one under way when SIGHUP or SIGTERM
// arrives ends at once.
void delay_ms(std::int32_t n);
// The same pause, ended as soon as the caller has gone (a hang-up on the line, SIGHUP or
// SIGTERM): a wait for another process is no reason to keep a call that is over. False when
// the caller has gone.
bool delay_ms_while_caller_on(std::int32_t n);
// The caller's line has lost its carrier, or SIGHUP or SIGTERM came.
bool caller_gone();
// Releases the processor once: a blocking wait of up to 50 ms that ends early when the
// caller's line or the local keyboard has something, then serves the line. A loop that does
// not take the caller's bytes or the keys, or that waits for room to send, waits through
// wait_until with what it needs instead.
void give_up_slice();

void set_line_service(LineService service);
// What the door has gathered for the caller goes to the line now, as far as it takes it
// without waiting: before work that can take a while (file look-ups), so that an answer
// already made leaves at once.
void send_gathered_output();
// Blocks until deadline_ms (monotonic) or until the line or keyboard needs attention,
// serving the line on the way. Returns early when anything arrived.
void wait_until(std::int64_t deadline_ms, platform::WaitFor what = {});

}  // namespace zorvane
