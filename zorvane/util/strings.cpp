// Placeholder: replaced when this module is built.
#include "zorvane/util/strings.h"

#include "zorvane/platform/device.h"

namespace zorvane {

std::string_view trimmed_right([[maybe_unused]] std::string_view s) { return {}; }
Text<80> pad_right([[maybe_unused]] std::string_view text, [[maybe_unused]] int width) { return {}; }
int char_pos([[maybe_unused]] char c, [[maybe_unused]] std::string_view text) { return {}; }
void replace_all([[maybe_unused]] Text<255>& text, [[maybe_unused]] std::string_view search, [[maybe_unused]] std::string_view replacement) {}

}  // namespace zorvane
