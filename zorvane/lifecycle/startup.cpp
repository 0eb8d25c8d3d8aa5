// Placeholder: replaced when this module is built.
#include "zorvane/lifecycle/startup.h"

#include "zorvane/platform/device.h"

namespace zorvane {

RunState run;

void module_initialisation([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {}
void door_startup() {}
[[noreturn]] void door_shutdown() { zorvane::platform::end_program(99); }
void install_handlers() {}
void read_driver_type() {}
void load_local_defaults() {}
[[noreturn]] void runtime_error_exit([[maybe_unused]] int code, [[maybe_unused]] unsigned segment, [[maybe_unused]] unsigned offset) { zorvane::platform::end_program(99); }

}  // namespace zorvane
