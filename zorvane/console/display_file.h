// Display files with their graphics, language and security variants; xlat and DISP requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

void display_file(std::string_view name, int mode = 1);
void disp_request(std::string_view name);
void xlat(std::string_view name);

// Every name display_file tries for this caller, in order (duplicates included).
std::vector<std::string> display_name_tries(std::string_view name);
// The first of those names that exists; nothing for an empty name or when none exists.
std::optional<std::string> resolve_display_name(std::string_view name);

}  // namespace zorvane
