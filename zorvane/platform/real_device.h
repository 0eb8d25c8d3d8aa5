// The real machine behind `device()`. Tests of the platform make their own instances, so that
// each starts with the environment (COMDEV, ZORCONSOLE, ZORPRINTER) it sets.
#pragma once

#include <memory>

#include "zorvane/platform/device.h"

namespace zorvane::platform {

std::unique_ptr<Device> make_real_device();

}  // namespace zorvane::platform
