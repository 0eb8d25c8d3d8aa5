// How the games show and apply amounts of time from the settings file.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "zorvane/util/numbers.h"

namespace kairon {

// An amount as shown: rounded to a whole number.
inline zorvane::Text<20> amount_text(double value) { return zorvane::real_to_text(value, 0, 0); }

// A real number of seconds truncated toward zero, clamped to the 32-bit range first.
inline std::int32_t whole_seconds(double seconds) {
    if (std::isnan(seconds)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (seconds <= lo) return std::numeric_limits<std::int32_t>::min();
    if (seconds >= hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(seconds));
}

}  // namespace kairon
