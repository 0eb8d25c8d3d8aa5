// What every drop-file target checks of the readers' shared parts, whatever the file.
#pragma once

#include <cstdlib>
#include <string_view>

#include "zorvane/lifecycle/drop_files.h"

namespace fuzzing {

// Each line is a piece of the file, in order, holding no line end and none of the padding
// that is cut from its end; there are never more lines than line ends plus one.
inline void check_drop_file_lines(std::string_view bytes) {
    const auto lines = zorvane::drop_file_lines(bytes);
    std::size_t line_ends = 0;
    for (char c : bytes) line_ends += c == '\n';
    if (lines.size() > line_ends + 1) std::abort();
    const char* at = bytes.data();
    for (std::string_view l : lines) {
        if (l.data() < at || l.data() + l.size() > bytes.data() + bytes.size()) std::abort();
        if (l.find('\n') != std::string_view::npos) std::abort();
        if (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\0' ||
                           l.back() == '\x1a' || l.back() == '\r'))
            std::abort();
        at = l.data() + l.size();
    }
}

// A caller always has a name and the time within what the door counts in; a refusal names a
// line of the file (or 0, the file as a whole) and says why.
inline void check_drop_file_read(const zorvane::DropFileRead& r) {
    if (!r.caller) {
        if (r.error.line < 0 || r.error.what.empty()) std::abort();
        return;
    }
    const zorvane::DropCaller& c = *r.caller;
    if (c.name().empty()) std::abort();
    if (c.minutes_left < 0 || c.minutes_left > 32767 || c.seconds_left < 0) std::abort();
    if (c.security < 0 || c.security > 65535 || c.node < 0 || c.node > 65535) std::abort();
    if (c.user_number < 1 || c.user_number > 65535) std::abort();
}

}  // namespace fuzzing
