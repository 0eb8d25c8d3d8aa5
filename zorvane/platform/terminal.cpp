#include "zorvane/platform/terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace zorvane::platform {

namespace {

int set_termios(int fd, const termios& t) {
    int r;
    do {
        r = ::tcsetattr(fd, TCSANOW, &t);
    } while (r != 0 && errno == EINTR);
    return r;
}

// What the door needs of a line or console: every byte as it comes, nothing added on output.
termios raw_form(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;  // c_cflag (speed, data bits, parity, stop bits) stays as it was
}

// Device aliases that stand for another terminal.
const dev_t dev_tty = makedev(5, 0);
const dev_t dev_console = makedev(5, 1);
const dev_t dev_tty0 = makedev(4, 0);

void add_devices_of(dev_t rdev, int depth, std::vector<dev_t>& out);

// /sys/class/tty/<alias>/active names the terminals behind /dev/console and /dev/tty0.
void add_active_devices(const char* alias, int depth, std::vector<dev_t>& out) {
    std::ifstream f(std::string("/sys/class/tty/") + alias + "/active");
    std::string name;
    while (f >> name) {
        struct stat st;
        std::string path = "/dev/" + name;
        if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
            add_devices_of(st.st_rdev, depth + 1, out);
    }
}

void add_devices_of(dev_t rdev, int depth, std::vector<dev_t>& out) {
    if (depth > 3) return;
    if (rdev == dev_tty) {
        dev_t c = controlling_terminal();
        if (c != 0 && c != dev_tty) add_devices_of(c, depth + 1, out);
    } else if (rdev == dev_console) {
        add_active_devices("console", depth, out);
    } else if (rdev == dev_tty0) {
        add_active_devices("tty0", depth, out);
    } else {
        out.push_back(rdev);
    }
}

std::vector<dev_t> devices_of_stat(int r, const struct stat& st) {
    std::vector<dev_t> out;
    if (r == 0 && S_ISCHR(st.st_mode)) add_devices_of(st.st_rdev, 0, out);
    return out;
}

}  // namespace

void save_mode(int fd, SavedMode& saved) {
    save_flags(fd, saved);
    saved.have_termios = ::tcgetattr(fd, &saved.original) == 0;
}

void save_flags(int fd, SavedMode& saved) {
    saved = SavedMode{};
    saved.fd = fd;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        saved.have_flags = true;
        saved.original_flags = flags;
    }
}

bool enter_raw_mode(SavedMode& saved) {
    if (!saved.have_termios) return false;
    saved.changed = true;
    return set_termios(saved.fd, raw_form(saved.original)) == 0;
}

void enter_nonblocking(SavedMode& saved) {
    if (!saved.have_flags) return;
    saved.changed = true;
    ::fcntl(saved.fd, F_SETFL, saved.original_flags | O_NONBLOCK);
}

void restore_mode(SavedMode& saved) {
    if (!saved.changed) return;
    saved.changed = false;
    if (saved.have_termios) set_termios(saved.fd, saved.original);
    if (saved.have_flags) ::fcntl(saved.fd, F_SETFL, saved.original_flags);
}

dev_t controlling_terminal() {
    std::ifstream f("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t close = all.rfind(')');  // the command name may hold blanks and parentheses
    if (close == std::string::npos) return 0;
    std::istringstream rest(all.substr(close + 1));
    std::string state;
    long ppid = 0, pgrp = 0, session = 0;
    unsigned long tty_nr = 0;
    if (!(rest >> state >> ppid >> pgrp >> session >> tty_nr) || tty_nr == 0) return 0;
    unsigned major_no = (tty_nr >> 8) & 0xfff;
    unsigned minor_no = (tty_nr & 0xff) | ((tty_nr >> 12) & 0xfff00);
    return makedev(major_no, minor_no);
}

std::vector<dev_t> terminal_devices_of_fd(int fd) {
    struct stat st;
    int r = ::fstat(fd, &st);
    return devices_of_stat(r, st);
}

std::vector<dev_t> terminal_devices_of_stat(const struct stat& st) {
    return devices_of_stat(0, st);
}

std::vector<dev_t> terminal_devices_of_path(const char* path) {
    struct stat st;
    int r = ::stat(path, &st);
    return devices_of_stat(r, st);
}

bool is_pseudo_terminal(dev_t rdev) {
    unsigned m = major(rdev);
    return (m >= 128 && m <= 143) || m == 2 || m == 3 || rdev == makedev(5, 2);
}

bool share_a_device(const std::vector<dev_t>& a, const std::vector<dev_t>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&](dev_t d) { return std::find(b.begin(), b.end(), d) != b.end(); });
}

bool same_file(int a, int b) {
    struct stat sa, sb;
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    return share_a_device(devices_of_stat(0, sa), devices_of_stat(0, sb));
}

}  // namespace zorvane::platform
