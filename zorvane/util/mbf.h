// Microsoft Binary Format reals of the host's data files.
#pragma once

#include <cstdint>

#include "zorvane/util/text.h"

namespace zorvane {

double mbf_single_to_real(const std::uint8_t bytes[4]);
// Truncated toward zero; 0 when below -2147483646 or above 2147483647.
std::int32_t mbf_single_to_long(const std::uint8_t bytes[4]);
Text<10> mbf_single_to_text(const std::uint8_t bytes[4]);
// The two lowest mantissa bytes are dropped (the door's reals have a 40-bit mantissa).
double mbf_double_to_real(const std::uint8_t bytes[8]);
// Truncated toward zero; 0 when it does not fit in a signed 32-bit number.
std::int32_t mbf_double_to_long(const std::uint8_t bytes[8]);
// The reverse, for the stand-in host and tests.
void real_to_mbf_double(double value, std::uint8_t bytes[8]);
void real_to_mbf_single(double value, std::uint8_t bytes[4]);

}  // namespace zorvane
