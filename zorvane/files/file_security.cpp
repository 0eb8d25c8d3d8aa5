// Placeholder: replaced when this module is built.
#include "zorvane/files/copy_security.h"

#include "zorvane/platform/device.h"

namespace zorvane {

// Answers both access questions with false, since an empty initialiser makes a bool false,
// whatever name, level, password, refusal text or list name is passed.
bool check_file_password([[maybe_unused]] std::string_view shown_name, [[maybe_unused]] std::int16_t level, [[maybe_unused]] std::string_view password, [[maybe_unused]] std::string_view refusal_text) { return {}; }
bool file_access_allowed([[maybe_unused]] std::string_view file_name, [[maybe_unused]] std::string_view list_name) { return {}; }

}  // namespace zorvane
