// Text trimming, padding, search and replacement.
#include "zorvane/util/strings.h"

#include <algorithm>

namespace zorvane {

std::string_view trimmed_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
    return s.substr(0, n);
}

Text<80> pad_right(std::string_view text, int width) {
    Text<80> t = text;
    if (width <= 0) return {};
    auto w = static_cast<std::size_t>(std::min(width, 80));
    t.cut(w);
    while (t.size() < w) t += ' ';
    return t;
}

int char_pos(char c, std::string_view text) {
    std::size_t at = text.find(c);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void replace_all(Text<255>& text, std::string_view search, std::string_view replacement) {
    const Text<128> wanted = search;  // copies: either may be a piece of the text itself
    const Text<128> by = replacement;
    if (wanted.empty()) return;  // an empty search text occurs nowhere
    for (int round = 0; round < 10; ++round) {
        std::size_t at = text.find(wanted.view());
        if (at == std::string_view::npos) return;
        text.erase(at, wanted.size());
        text.insert(at, by.view());
    }
}

std::string visible_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b != 127) {
            shown += c;
            continue;
        }
        shown += '^';
        shown += static_cast<char>(b ^ 0x40);
    }
    return shown;
}

}  // namespace zorvane
