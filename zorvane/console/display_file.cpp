// Placeholder: replaced when this module is built.
#include "zorvane/console/display_file.h"

#include "zorvane/platform/device.h"

namespace zorvane {

void display_file([[maybe_unused]] std::string_view name, [[maybe_unused]] int mode) {}
void disp_request([[maybe_unused]] std::string_view name) {}
void xlat([[maybe_unused]] std::string_view name) {}

}  // namespace zorvane
