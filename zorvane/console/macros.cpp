// Placeholder: replaced when this module is built.
#include "zorvane/console/macros.h"

#include "zorvane/platform/device.h"

namespace zorvane {

MacroState macros;

void expand_macros([[maybe_unused]] Text<255>& text) {}

}  // namespace zorvane
