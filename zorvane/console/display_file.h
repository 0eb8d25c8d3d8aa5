// Display files with their graphics, language and security variants; xlat and DISP requests.
#pragma once

#include <string_view>

namespace zorvane {

void display_file(std::string_view name, int mode = 1);
void disp_request(std::string_view name);
void xlat(std::string_view name);

}  // namespace zorvane
