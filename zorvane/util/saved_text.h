// Heap-saved texts and environment switches.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "zorvane/util/text.h"

namespace zorvane {

// A text kept on the heap; "nothing saved" is distinct from the empty text.
class SavedText {
public:
    bool saved() const { return p_ != nullptr; }
    std::string_view view() const { return p_ ? std::string_view(*p_) : std::string_view(); }
    friend void savestr(SavedText& s, std::string_view text);
    friend void free_str(SavedText& s);

private:
    std::unique_ptr<std::string> p_;
};

// Replaces the saved text with a copy of the text (taken whole, up to 255 characters).
void savestr(SavedText& s, std::string_view text);
// savestr of the saved text followed by the new text (cut to 128).
void append_saved(SavedText& s, std::string_view text);
void free_str(SavedText& s);

// The variable's value, cut to 20 characters and upper-cased, is "ON".
bool env_is_on(const char* name);

}  // namespace zorvane
