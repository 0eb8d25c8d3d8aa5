// Placeholder: replaced when this module is built.
#include "zorvane/sysop/sysop_keys.h"

#include "zorvane/platform/device.h"

namespace zorvane {

void sysop_key([[maybe_unused]] std::uint8_t scan_code) {}
void show_status([[maybe_unused]] int mode) {}
void open_status_area() {}
void close_status_area() {}

}  // namespace zorvane
