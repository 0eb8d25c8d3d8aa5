// Terminal modes and terminal identity, for the caller's line and the local console.
//
// A descriptor's mode as found (termios and file status flags) is saved before anything is
// changed and put back on every exit path. Raw mode turns off echo, canonical input, signal
// keys and output processing; the speed, data bits, parity and stop bits are never touched.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <vector>

namespace zorvane::platform {

struct SavedMode {
    int fd = -1;
    bool have_termios = false;
    termios original{};
    bool have_flags = false;
    int original_flags = 0;
    bool changed = false;  // raw or non-blocking mode is in force and must be undone
};

// Records the descriptor's termios (when it is a terminal) and file status flags.
void save_mode(int fd, SavedMode& saved);
// Only the file flags: for a descriptor on a terminal whose modes are saved through another.
void save_flags(int fd, SavedMode& saved);
// Raw mode from the saved termios; false when the descriptor is not a terminal.
bool enter_raw_mode(SavedMode& saved);
// Adds O_NONBLOCK to the saved flags.
void enter_nonblocking(SavedMode& saved);
// Puts the saved termios and flags back. Safe to call twice; never blocks on output.
void restore_mode(SavedMode& saved);

// The real terminal devices a descriptor or a path reaches. The aliases /dev/tty (the
// controlling terminal), /dev/console and /dev/tty0 are resolved to the devices they stand for.
// Empty when it is not a character device or an alias cannot be resolved.
std::vector<dev_t> terminal_devices_of_fd(int fd);
// The same from what fstat or stat gave.
std::vector<dev_t> terminal_devices_of_stat(const struct stat& st);
std::vector<dev_t> terminal_devices_of_path(const char* path);
// The controlling terminal's device (from /proc/self/stat), 0 when there is none.
dev_t controlling_terminal();
// A pseudo-terminal (either side), not a device with a modem behind it.
bool is_pseudo_terminal(dev_t rdev);
bool share_a_device(const std::vector<dev_t>& a, const std::vector<dev_t>& b);
// Two descriptors reach the same file, socket, pipe or terminal.
bool same_file(int a, int b);

}  // namespace zorvane::platform
