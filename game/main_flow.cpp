// Placeholder: replaced when this module is built.
#include "game/main_flow.h"
#include "zorvane/lifecycle/startup.h"

#include "zorvane/platform/device.h"

namespace kairon {

[[noreturn]] void main_flow() {
    zorvane::door_startup();
    zorvane::door_shutdown();
}
void show_banner() {}
void show_minutes_notice() {}
void command_menu() {}

}  // namespace kairon
