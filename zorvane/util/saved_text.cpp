// Heap-saved texts and environment switches.
#include "zorvane/util/saved_text.h"

#include <string>

#include "zorvane/platform/device.h"
#include "zorvane/util/strings.h"

namespace zorvane {

void savestr(SavedText& s, std::string_view text) {
    // Copied before the old block goes: the text may be a view of it. Heap exhaustion is the
    // new handler's (run-time error 203).
    std::string copy(text.substr(0, 255));
    free_str(s);
    s.p_ = std::make_unique<std::string>(std::move(copy));
}

void append_saved(SavedText& s, std::string_view text) {
    std::string joined(s.view());
    joined += text.substr(0, 128);
    savestr(s, joined);
}

void free_str(SavedText& s) { s.p_.reset(); }

bool env_is_on(const char* name) {
    Text<20> value(platform::env_value(name));
    upcase_text(value);
    return value == "ON";
}

}  // namespace zorvane
