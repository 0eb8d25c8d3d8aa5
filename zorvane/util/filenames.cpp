// Placeholder: replaced when this module is built.
#include "zorvane/util/filenames.h"

#include "zorvane/platform/device.h"

namespace zorvane {

PathText strip_directory([[maybe_unused]] std::string_view path) { return {}; }
PathText directory_of([[maybe_unused]] std::string_view path) { return {}; }
PathText join_path([[maybe_unused]] std::string_view directory, [[maybe_unused]] std::string_view name) { return {}; }
PathText join_name([[maybe_unused]] std::string_view a, [[maybe_unused]] std::string_view b, [[maybe_unused]] std::string_view c) { return {}; }
bool wildcard_match([[maybe_unused]] std::string_view pattern, [[maybe_unused]] std::string_view name) { return {}; }

}  // namespace zorvane
