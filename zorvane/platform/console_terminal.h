// The sysop's terminal, chosen by ZORCONSOLE: "none" is headless, a path names a terminal, and
// unset means the door's own terminal (standard input and output) when it is one.
//
// The console must never be the caller's line: a caller must not type sysop keys. Its device
// (with /dev/tty resolved to the controlling terminal) is compared with the line's, and a
// console that is the line is refused: the door then runs headless.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zorvane/platform/terminal.h"

namespace zorvane::platform {

class ConsoleTerminal {
public:
    // Opens the console; `comdev` is checked as far as it can be resolved before the line opens.
    void open(const std::string& choice, const std::string& comdev);
    void close();  // restores the terminal; safe twice
    // Drops the console when it is one of `line_devices`.
    void refuse_if_line(const std::vector<dev_t>& line_devices);

    bool present() const { return in_fd_ >= 0 && !gone_; }
    int read(std::uint8_t* buf, int max);
    bool write(const char* buf, std::size_t count);
    int rows() const;
    int columns() const;  // 80 when unknown
    // Both at once (one ioctl).
    void window_size(int& rows, int& columns) const;
    // Output did not drain and later writes are being dropped until it does.
    bool stalled() const { return stalled_; }
    bool suspended() const { return suspended_; }
    void suspend();
    void resume();
    int run_shell(const std::string& program);

    // For the wait: the descriptor to watch for keys, -1 when there is none to watch.
    int poll_fd() const { return present() && !suspended_ ? in_fd_ : -1; }
    void mark_gone() { gone_ = true; }
    // The descriptors of the console while it is open (gone or not).
    std::vector<int> descriptors() const {
        if (in_fd_ < 0) return {};
        return {in_fd_, out_fd_};
    }

private:
    bool open_descriptors(const std::string& choice);
    bool is_line(const std::vector<dev_t>& line_devices) const;
    bool wait_writable(int timeout_ms);
    void take_terminal();
    void resume_modes();

    int in_fd_ = -1;
    int out_fd_ = -1;
    bool owns_fd_ = false;
    bool gone_ = false;       // the terminal went away during the run
    bool suspended_ = false;  // given back for a shell
    bool stalled_ = false;    // output did not drain: later writes are dropped until it does
    SavedMode in_mode_, out_mode_;
};

}  // namespace zorvane::platform
