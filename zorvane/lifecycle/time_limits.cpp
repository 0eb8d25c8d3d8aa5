// Placeholder: replaced when this module is built.
#include "zorvane/lifecycle/time_limits.h"

#include "zorvane/platform/device.h"

namespace zorvane {

TimeState time_state;

std::uint16_t minutes_used() { return {}; }
std::int16_t minutes_left() { return {}; }
std::int16_t minutes_to_event() { return {}; }
bool event_limit_check([[maybe_unused]] bool at_exit) { return {}; }
void time_limit_check() {}
void adjust_time([[maybe_unused]] std::int32_t seconds) {}
void show_time_prompt([[maybe_unused]] bool long_form) {}
void show_time_used_left() {}
std::uint16_t download_k_left() { return {}; }

}  // namespace zorvane
