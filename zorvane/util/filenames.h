// File-name handling and wildcard matching.
#pragma once

#include <string_view>

#include "zorvane/util/text.h"

namespace zorvane {

// Name and extension without drive and directory when the path is absolute or drive-relative
// (every "/" becomes "\"); other paths unchanged.
PathText strip_directory(std::string_view path);
// Drive and directory part, without a trailing separator.
PathText directory_of(std::string_view path);
// Directory as written, a separator unless it ends with one ("/" for a Linux directory, else
// "\"), then the name upper-cased.
PathText join_path(std::string_view directory, std::string_view name);
// The three parts concatenated; upper-cased.
PathText join_name(std::string_view a, std::string_view b, std::string_view c);
// "?" and "*" patterns against a name; the name is upper-cased, the pattern is not.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace zorvane
