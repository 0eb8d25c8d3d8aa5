// File-name handling and wildcard matching.
#include "zorvane/util/filenames.h"

#include <string>
#include <vector>

#include "zorvane/util/strings.h"

namespace zorvane {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

PathText upcased(PathText t) {
    upcase_text(t);
    return t;
}

// The "*" shortcuts: "*.*" takes every name, "*." a name without an extension.
bool star_shortcut(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;
    if (pattern != "*.") return false;
    std::size_t dot = name.find('.');
    return dot == std::string_view::npos || dot + 1 > 9;
}

// The recursive matcher over the pattern and the name with its end marker (the last
// character). Failed (i, j) pairs are remembered, so that patterns with many "*" stay linear
// in the name for each star instead of exponential.
class WildcardMatcher {
public:
    WildcardMatcher(std::string_view pattern, std::string_view name) : p_(pattern), n_(name) {}

    bool match(std::size_t i, std::size_t j) {
        std::size_t marker = n_.size() - 1;
        while (true) {
            if (i >= p_.size()) return j == marker;
            if (j < n_.size() && p_[i] == n_[j]) {
                ++i, ++j;
                continue;
            }
            if (j >= marker) return false;
            if (p_[i] == '?') {
                ++i, ++j;
                continue;
            }
            if (p_[i] != '*') return false;
            if (i + 1 == p_.size()) return true;
            return match_rest(i + 1, j);
        }
    }

private:
    // The rest of the pattern from i against the name from j, j + 1, ... up to the last
    // character before the end marker.
    bool match_rest(std::size_t i, std::size_t j) {
        if (failed_.empty()) failed_.assign((p_.size() + 1) * (n_.size() + 1), 0);
        for (std::size_t k = j; k + 1 < n_.size(); ++k) {
            char& seen = failed_[i * (n_.size() + 1) + k];
            if (seen) continue;
            if (match(i, k)) return true;
            seen = 1;
        }
        return false;
    }

    std::string_view p_, n_;
    std::vector<char> failed_;
};

}  // namespace

PathText strip_directory(std::string_view path) {
    PathText converted = path;
    for (std::size_t i = 0; i < converted.size(); ++i)
        if (converted[i] == '/') converted[i] = '\\';
    bool absolute = converted.size() <= 2 || converted[1] == ':' || converted[0] == '\\';
    if (converted.empty() || !absolute || converted.byte(0) < 'A') return PathText(path);
    std::size_t last = converted.view().find_last_of("\\:");
    return last == std::string_view::npos ? converted : PathText(converted.view().substr(last + 1));
}

PathText directory_of(std::string_view path) {
    std::size_t last = path.find_last_of("\\/");
    if (last == std::string_view::npos) {
        // A drive-relative name such as "C:FILE" still has its drive.
        return path.size() >= 2 && path[1] == ':' ? PathText(path.substr(0, 2)) : PathText();
    }
    if (last == 0 && path[0] == '/') return PathText("/");  // the Linux root stays a directory
    return PathText(path.substr(0, last));
}

// The directory stays as the sysop wrote it, so that messages name the file as it was really
// tried (names are found case-insensitively anyway); a Linux directory is joined with "/".
PathText join_path(std::string_view directory, std::string_view name) {
    PathText joined = directory;
    const bool linux_form = directory.find('/') != std::string_view::npos &&
                            directory.find('\\') == std::string_view::npos;
    if (joined.empty() || !is_separator(joined.back())) joined += linux_form ? '/' : '\\';
    joined += upcased(PathText(name));
    return joined;
}

PathText join_name(std::string_view a, std::string_view b, std::string_view c) {
    PathText joined = a;
    joined += b;
    joined += c;
    return upcased(joined);
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern.starts_with("*") && star_shortcut(pattern, name)) return true;
    // Both are matched whole and without regard to case: Linux names are longer than 12
    // characters, and a pattern cut short or written in lower case would stop an entry of
    // the security list from covering the files it names.
    std::string p(pattern), n(name);
    for (std::string* s : {&p, &n})
        for (char& c : *s) c = ascii_upper(c);
    if (!n.ends_with(' ')) n += ' ';  // the end marker
    return WildcardMatcher(p, n).match(0, 0);
}

}  // namespace zorvane
