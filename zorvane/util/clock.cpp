// Placeholder: replaced when this module is built.
#include "zorvane/util/clock.h"

#include "zorvane/platform/device.h"

namespace zorvane {

platform::WallTime door_now() { return {}; }
Text<8> date_text() { return {}; }
Text<6> date_yymmdd() { return {}; }
Text<5> time_text() { return {}; }
std::int32_t seconds_since_midnight() { return {}; }
std::int32_t msecs_since_midnight() { return {}; }
std::uint16_t minutes_since_midnight() { return {}; }
void delay_ms([[maybe_unused]] std::int32_t n) {}
void give_up_slice() {}
void set_line_service([[maybe_unused]] LineService service) {}

}  // namespace zorvane
