// Placeholder: replaced when this module is built.
#include "zorvane/lifecycle/guards.h"

#include "zorvane/platform/device.h"

namespace zorvane {

GuardState guards;

void carrier_check() {}
void keyboard_expired() {}
void disconnect_warning() {}
void show_disconnect_warning([[maybe_unused]] std::int16_t minutes) {}

}  // namespace zorvane
