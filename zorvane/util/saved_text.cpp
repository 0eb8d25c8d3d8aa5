// Heap-saved texts and environment switches.
#include "zorvane/util/saved_text.h"

#include <new>

#include "zorvane/files/fatal.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/platform/device.h"
#include "zorvane/sysop/local_screen.h"
#include "zorvane/util/strings.h"

namespace zorvane {

void savestr(SavedText& s, std::string_view text) {
    text = text.substr(0, 255);
    std::string copy;
    try {
        copy.assign(text);  // before the old block goes: the text may be a view of it
        free_str(s);
        if (dos_maxavail() < text.size() + 100)
            screen_write("out of heap, savestr: [" + copy + "]\r\n");
        s.p_ = std::make_unique<std::string>(std::move(copy));
    } catch (const std::bad_alloc&) {
        runtime_error(203);
    }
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
