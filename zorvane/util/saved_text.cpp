// Placeholder: replaced when this module is built.
#include "zorvane/util/saved_text.h"

#include "zorvane/platform/device.h"

namespace zorvane {

void savestr([[maybe_unused]] SavedText& s, [[maybe_unused]] std::string_view text) {}
void append_saved([[maybe_unused]] SavedText& s, [[maybe_unused]] std::string_view text) {}
void free_str([[maybe_unused]] SavedText& s) {}
bool env_is_on([[maybe_unused]] const char* name) { return {}; }

}  // namespace zorvane
