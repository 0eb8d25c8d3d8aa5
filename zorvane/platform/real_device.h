// The real machine behind `clock()`, `line()`, `console()`, `printer()` and `process()`.
// Tests of the platform make their own instances, so that each starts with the environment
// (COMDEV, ZORCONSOLE, ZORPRINTER) it sets.
#pragma once

#include <cstdint>
#include <memory>

#include "zorvane/platform/device.h"

namespace zorvane::platform {

class RealDevice {
public:
    virtual ~RealDevice() = default;
    virtual Clock& clock() = 0;
    virtual Line& line() = 0;
    virtual Console& console() = 0;
    virtual Printer& printer() = 0;
    virtual Process& process() = 0;
    // The clock's wait over this machine's line and console.
    void wait(std::int64_t deadline_ms, WaitFor what) {
        clock().wait(deadline_ms, what, line(), console());
    }
};

std::unique_ptr<RealDevice> make_real_device();

}  // namespace zorvane::platform
