// Placeholder: replaced when this module is built.
#include "zorvane/files/copy_security.h"

#include "zorvane/platform/device.h"

namespace zorvane {

bool copy_file([[maybe_unused]] std::string_view source, [[maybe_unused]] std::string_view target) { return {}; }
void move_file([[maybe_unused]] std::string_view source, [[maybe_unused]] std::string_view target) {}

}  // namespace zorvane
