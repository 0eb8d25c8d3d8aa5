// The machine's monotonic clock in milliseconds: what the device's clock, the console's and the
// printer's time-outs all count in.
#pragma once

#include <time.h>

#include <cstdint>

namespace zorvane::platform {

inline std::int64_t clock_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The same clock in microseconds, for rates.
inline std::int64_t clock_us() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

}  // namespace zorvane::platform
