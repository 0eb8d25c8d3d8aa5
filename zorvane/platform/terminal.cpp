#include "zorvane/platform/terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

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

// The content of a small file of /proc or /sys (empty when it cannot be read). Read with the
// system's calls: the door needs no C++ streams, whose start-up work every run would pay.
std::string small_file(const char* path) {
    std::string all;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return all;
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return all;
}

// The next blank-separated word of `text` from `at` on (empty at the end).
std::string_view next_word(std::string_view text, std::size_t& at) {
    const std::size_t start = text.find_first_not_of(" \t\n", at);
    if (start == std::string_view::npos) {
        at = text.size();
        return {};
    }
    std::size_t end = text.find_first_of(" \t\n", start);
    if (end == std::string_view::npos) end = text.size();
    at = end;
    return text.substr(start, end - start);
}

// Device aliases that stand for another terminal.
const dev_t dev_tty = makedev(5, 0);
const dev_t dev_console = makedev(5, 1);
const dev_t dev_tty0 = makedev(4, 0);

void add_devices_of(dev_t rdev, int depth, std::vector<dev_t>& out);

// /sys/class/tty/<alias>/active names the terminals behind /dev/console and /dev/tty0.
void add_active_devices(const char* alias, int depth, std::vector<dev_t>& out) {
    const std::string names =
        small_file((std::string("/sys/class/tty/") + alias + "/active").c_str());
    std::size_t at = 0;
    for (std::string_view name = next_word(names, at); !name.empty(); name = next_word(names, at)) {
        struct stat st;
        std::string path = "/dev/" + std::string(name);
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
    const std::string all = small_file("/proc/self/stat");
    std::size_t at = all.rfind(')');  // the command name may hold blanks and parentheses
    if (at == std::string::npos) return 0;
    ++at;
    // After the name: state, parent, process group, session, then the terminal's number.
    std::string_view field;
    for (int i = 0; i < 5; ++i) field = next_word(all, at);
    unsigned long tty_nr = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), tty_nr);
    if (ec != std::errc() || end != field.data() + field.size() || tty_nr == 0) return 0;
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
