// File passwords and the file-security list: the dialogue that asks a caller for a file's
// password before it is shown.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane {

bool check_file_password(std::string_view shown_name, std::int16_t level, std::string_view password,
                         std::string_view refusal_text);
bool file_access_allowed(std::string_view file_name, std::string_view list_name);

}  // namespace zorvane
