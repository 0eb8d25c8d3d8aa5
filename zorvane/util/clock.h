// Date and time texts, clocks and waits. Every rule that reads the time reads this one clock:
// the local wall time at start plus the monotonic time elapsed since.
#pragma once

#include <cstdint>

#include "zorvane/platform/device.h"
#include "zorvane/util/text.h"

namespace zorvane {

platform::WallTime door_now();
Text<8> date_text();      // MM-DD-YY
Text<6> date_yymmdd();    // YYMMDD
Text<5> time_text();      // HH:MM
std::int32_t seconds_since_midnight();
std::int32_t msecs_since_midnight();
std::uint16_t minutes_since_midnight();

// Waits n milliseconds, blocking (never spinning), serving the caller's line meanwhile.
// A wait that would cross midnight ends at midnight.
void delay_ms(std::int32_t n);
// Releases the processor once: a short blocking wait that serves the line.
void give_up_slice();

// What waits call to serve the caller's line while they block (the serial driver installs it;
// it stands in for the serial interrupt). Returns nothing; may set flags.
using LineService = void (*)();
void set_line_service(LineService service);
// Blocks until deadline_ms (monotonic) or until the line or keyboard needs attention,
// serving the line on the way. Returns early when anything arrived.
void wait_until(std::int64_t deadline_ms, platform::WaitFor what = {});

}  // namespace zorvane
