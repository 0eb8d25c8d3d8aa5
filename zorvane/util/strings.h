// Text trimming, case and replacement.
#pragma once

#include <cstddef>
#include <string_view>

#include "zorvane/platform/letter_case.h"
#include "zorvane/util/text.h"

namespace zorvane {

// ASCII letter case (platform/letter_case.h): a..z and A..Z, nothing else.
using platform::ascii_upper;
using platform::same_ignoring_case;

// Letters a..z become A..Z; everything else stays.
template <std::size_t N>
void upcase_text(Text<N>& t) {
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = ascii_upper(t[i]);
}
// Removes trailing characters with codes of 32 or less.
template <std::size_t N>
void trim_right(Text<N>& t) {
    std::size_t n = t.size();
    while (n > 0 && t.byte(n - 1) <= 32) --n;
    t.cut(n);
}
// Removes leading characters with codes of 32 or less.
template <std::size_t N>
void trim_left(Text<N>& t) {
    std::size_t i = 0;
    while (i < t.size() && t.byte(i) <= 32) ++i;
    t.erase(0, i);
}
std::string_view trimmed_right(std::string_view s);

// Exactly `width` characters (above 80 counts as 80; 0 or less is empty).
Text<80> pad_right(std::string_view text, int width);
// Text for a log or for standard error, where whoever reads it on a terminal would run control
// bytes: each control byte (0-31, 127) is shown as caret and letter ("^[" for ESC, "^?" for
// 127). Every other byte stays as it is.
std::string visible_text(std::string_view text);
// 1-based position of the first occurrence; 0 when absent.
int char_pos(char c, std::string_view text);
// Up to 10 times: replace the first occurrence (searching from the start each time), then cut
// to 255. Search and replacement are cut to 128 characters.
void replace_all(Text<255>& text, std::string_view search, std::string_view replacement);

}  // namespace zorvane
