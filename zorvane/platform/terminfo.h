// The sysop terminal's capabilities from the terminfo database, for the terminal type in TERM.
// Loaded once per process on first use; every answer is empty (or 0, or false) when the type
// is unknown or lacks the capability, and callers then use the common ANSI forms.
#pragma once

#include <string>

namespace zorvane::platform {

std::string terminfo_string(const char* name);
// A parameterised string in terminfo's form (such as that of "cup" or "setaf") with its
// parameters filled in.
std::string terminfo_apply(const std::string& form, int p1, int p2 = 0);
int terminfo_number(const char* name);  // 0 when absent
bool terminfo_flag(const char* name);

}  // namespace zorvane::platform
