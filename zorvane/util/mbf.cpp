// Placeholder: replaced when this module is built.
#include "zorvane/util/mbf.h"

#include "zorvane/platform/device.h"

namespace zorvane {

double mbf_single_to_real([[maybe_unused]] const std::uint8_t bytes[4]) { return {}; }
std::int32_t mbf_single_to_long([[maybe_unused]] const std::uint8_t bytes[4]) { return {}; }
Text<10> mbf_single_to_text([[maybe_unused]] const std::uint8_t bytes[4]) { return {}; }
double mbf_double_to_real([[maybe_unused]] const std::uint8_t bytes[8]) { return {}; }
std::int32_t mbf_double_to_long([[maybe_unused]] const std::uint8_t bytes[8]) { return {}; }
void real_to_mbf_double([[maybe_unused]] double value, [[maybe_unused]] std::uint8_t bytes[8]) {}
void real_to_mbf_single([[maybe_unused]] double value, [[maybe_unused]] std::uint8_t bytes[4]) {}

}  // namespace zorvane
