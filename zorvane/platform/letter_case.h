// Letter case as the door knows it: a..z and A..Z only; every other byte, the letters of code
// page 437's upper half included, has no case. DOS names, the words of host files and the
// caller's keys all compare this way.
#pragma once

#include <cstddef>
#include <string_view>

namespace zorvane::platform {

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

}  // namespace zorvane::platform
