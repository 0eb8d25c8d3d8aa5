/*
 * Sends single bytes to printers whose descriptors are opened on first use and kept in fds_, where
 * -1 means closed. A write error or a hang-up closes the descriptor, while a time-out leaves it
 * open for the next byte.
 */
#include "zorvane/platform/printer_port.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "zorvane/platform/monotonic_clock.h"

namespace zorvane::platform {

int PrinterPorts::descriptor(int index, const std::string& named) {
    // A reference, so the open below fills the slot; a failed open leaves -1 and the next byte
    // tries again.
    int& fd = fds_[static_cast<std::size_t>(index)];
    if (fd >= 0) return fd;
    int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (named.empty()) {
        std::string device = "/dev/lp" + std::to_string(index);
        fd = ::open(device.c_str(), flags);  // never creates a file in /dev
    } else {
        fd = ::open(named.c_str(), flags | O_CREAT | O_APPEND, 0666);
    }
    return fd;
}

bool PrinterPorts::put(int index, std::uint8_t byte, const std::string& named) {
    if (index < 0 || index >= max_printers) return false;
    int fd = descriptor(index, named);
    if (fd < 0) return false;
    // Fixed before the loop, so retries share one allowance: after 1000 ms of waiting, the next
    // poll gets at most 2000.
    std::int64_t deadline = clock_ms() + byte_timeout_ms;
    for (;;) {
        ssize_t n = ::write(fd, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            std::int64_t left = deadline - clock_ms();
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
            // An interrupted poll leaves revents at 0, so the loop goes on to write again.
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
            continue;
        }
        break;
    }
    ::close(fd);  // a failed printer is opened afresh next time
    fds_[static_cast<std::size_t>(index)] = -1;
    return false;
}

void PrinterPorts::close_all() {
    for (int& fd : fds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace zorvane::platform
