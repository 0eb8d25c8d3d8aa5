// Placeholder: replaced when this module is built.
#include "zorvane/comm/com_driver.h"

#include "zorvane/platform/device.h"

namespace zorvane {

ComState com;

void com_reset_queues() {}
void com_init() {}
void com_shutdown() {}
void com_send([[maybe_unused]] std::string_view text) {}
bool com_ready() { return {}; }
std::uint8_t com_read() { return {}; }
bool carrier_present() { return {}; }
void com_drain() {}
void com_service() {}
void lower_dtr() {}
void raise_dtr() {}
void flush_output() {}
void hang_up() {}
void go_off_hook() {}
void com_pause_char_off() {}

}  // namespace zorvane
