// Kept apart from the rest: term.h defines macros named after every capability.
#include "zorvane/platform/terminfo.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

namespace zorvane::platform {

namespace {

// setupterm reads the terminal's modes from the descriptor it is given, and changes nothing;
// /dev/null keeps it away from the caller's line and the console alike (and its speed of 0
// makes tputs drop padding instead of sending pad characters).
bool setup(const char* term) {
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int err = 0;
    bool found = ::setupterm(term, fd, &err) == OK;
    if (fd >= 0) ::close(fd);
    return found;
}

bool loaded() {
    static const bool ok = setup(nullptr);
    return ok;
}

bool other_type = false;  // with_terminal_type has another entry in place

bool answering() { return other_type || loaded(); }

const char* lookup(const char* name) {
    if (!answering()) return nullptr;
    const char* s = ::tigetstr(name);
    return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

std::string* tputs_target = nullptr;

int collect(int c) {
    tputs_target->push_back(static_cast<char>(c));
    return c;
}

// The string as tputs writes it: delays are taken out.
std::string unpadded(const char* s) {
    if (!s || !*s) return {};
    if (!cur_term) return s;
    std::string out;
    tputs_target = &out;
    ::tputs(s, 1, collect);
    tputs_target = nullptr;
    return out;
}

}  // namespace

std::string terminfo_string(const char* name) { return unpadded(lookup(name)); }

std::string terminfo_apply(const std::string& form, int p1, int p2) {
    if (form.empty()) return {};
    return unpadded(::tiparm(form.c_str(), p1, p2));
}

int terminfo_number(const char* name) {
    if (!answering()) return 0;
    int n = ::tigetnum(name);
    return n > 0 ? n : 0;
}

bool terminfo_flag(const char* name) { return answering() && ::tigetflag(name) > 0; }

bool with_terminal_type(const std::string& term, void (*read)(void*), void* context) {
    loaded();
    TERMINAL* own = cur_term;
    if (!setup(term.c_str())) {
        ::set_curterm(own);
        return false;
    }
    other_type = true;
    read(context);
    other_type = false;
    ::del_curterm(::set_curterm(own));
    return true;
}

}  // namespace zorvane::platform
