// The sysop terminal's capabilities from the terminfo database, for the terminal type in TERM.
// Loaded once per process on first use; every answer is empty (or 0, or false) when the type
// is unknown or lacks the capability, and callers then use the common ANSI forms.
#pragma once

#include <string>

namespace zorvane::platform {

// A string capability as it is to be written: padding ("$<5>") is taken out by tputs, which
// writes no pad characters at the speed 0 of the descriptor the entry is loaded on.
std::string terminfo_string(const char* name);
// A parameterised string in terminfo's form (such as that of "cup" or "setaf") with its
// parameters filled in, then through tputs as above.
std::string terminfo_apply(const std::string& form, int p1, int p2 = 0);
int terminfo_number(const char* name);  // 0 when absent
bool terminfo_flag(const char* name);

// Runs `read` with the entry of terminal type `term` answering in place of TERM's, then puts
// TERM's back. False (and `read` not run) when the database has no such type. For tests and
// tools that need another terminal's strings.
bool with_terminal_type(const std::string& term, void (*read)(void*), void* context);

template <typename F>
bool with_terminal_type(const std::string& term, F&& read) {
    return with_terminal_type(
        term, [](void* f) { (*static_cast<F*>(f))(); }, &read);
}

}  // namespace zorvane::platform
