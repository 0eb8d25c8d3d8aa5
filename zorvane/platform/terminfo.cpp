// Kept apart from the rest: term.h defines macros named after every capability.
#include "zorvane/platform/terminfo.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

namespace zorvane::platform {

namespace {

// setupterm reads the terminal's modes from the descriptor it is given, and changes nothing;
// /dev/null keeps it away from the caller's line and the console alike.
bool loaded() {
    static const bool ok = [] {
        int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        int err = 0;
        bool found = ::setupterm(nullptr, fd, &err) == OK;
        if (fd >= 0) ::close(fd);
        return found;
    }();
    return ok;
}

const char* lookup(const char* name) {
    if (!loaded()) return nullptr;
    const char* s = ::tigetstr(name);
    return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

}  // namespace

std::string terminfo_string(const char* name) {
    const char* s = lookup(name);
    return s ? std::string(s) : std::string();
}

std::string terminfo_apply(const std::string& form, int p1, int p2) {
    if (form.empty()) return {};
    const char* out = ::tiparm(form.c_str(), p1, p2);
    return out ? std::string(out) : std::string();
}

int terminfo_number(const char* name) {
    if (!loaded()) return 0;
    int n = ::tigetnum(name);
    return n > 0 ? n : 0;
}

bool terminfo_flag(const char* name) { return loaded() && ::tigetflag(name) > 0; }

}  // namespace zorvane::platform
