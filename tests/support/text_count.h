// How often a text occurs in another, occurrences not overlapping: the tests' way of counting
// lines, bells and prompts in what the caller or the screen received.
#pragma once

#include <cstddef>
#include <string_view>

namespace testing_support {

inline int count_of(std::string_view haystack, std::string_view needle) {
    int n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

}  // namespace testing_support
