#include "zorvane/platform/caller_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "zorvane/platform/monotonic_clock.h"
#include "zorvane/platform/signal_rules.h"

namespace zorvane::platform {

namespace {

// "fd:N" -> N, or -1.
int inherited_descriptor(const std::string& comdev) {
    std::string_view digits = std::string_view(comdev).substr(3);
    int n = -1;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0) return -1;
    return ::fcntl(n, F_GETFD) >= 0 ? n : -1;
}

// A connect that a signal interrupted goes on by itself: its outcome is waited for, since
// asking again would only be told that it is under way.
bool connect_finished(int fd) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
        r = ::poll(&p, 1, -1);
    } while (r < 0 && errno == EINTR);
    int err = 0;
    socklen_t len = sizeof err;
    if (r != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
    errno = err;
    return err == 0;
}

// A new stream socket connected to `addr`, blocking; -1 on failure.
int connect_stream(const void* addr, socklen_t size) {
    const auto* a = static_cast<const sockaddr*>(addr);
    const int fd = ::socket(a->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, a, size) == 0 || (errno == EINTR && connect_finished(fd))) return fd;
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
}

// A connection to a host that listens: "tcp:HOST:PORT" (the last colon parts the port; HOST is
// a numeric address, bracketed for IPv6, or "localhost": hosts listen on this machine, and a
// static door has no name service) or "unix:PATH". Connected blocking; -1 on failure.
int connect_tcp(std::string_view where) {
    const std::size_t colon = where.rfind(':');
    errno = EINVAL;  // a malformed address
    if (colon == std::string_view::npos || colon == 0) return -1;
    std::string host(where.substr(0, colon));
    const std::string_view port_text = where.substr(colon + 1);
    int port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port <= 0 ||
        port > 65535)
        return -1;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost") host = "127.0.0.1";
    sockaddr_storage addr{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        size = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        size = sizeof *v6;
    } else {
        return -1;
    }
    return connect_stream(&addr, size);
}

int connect_unix(std::string_view path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    errno = path.empty() ? EINVAL : ENAMETOOLONG;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return connect_stream(&addr, sizeof addr);
}

}  // namespace

bool CallerLine::open(int port_number, const std::string& comdev) {
    close();
    open_errno_ = 0;
    errno = 0;
    if (!open_descriptors(port_number, comdev)) {
        open_errno_ = errno;
        return false;
    }
    save_mode(read_fd_, read_mode_);
    classify();
    if (write_fd_ != read_fd_) {
        // Standard output on the terminal of standard input shares its modes: they are saved
        // and set once, through standard input; the file flags are each descriptor's own.
        const bool same_terminal = tty_ && write_stat_known_ && S_ISCHR(write_stat_.st_mode) &&
                                   write_stat_.st_rdev == read_stat_.st_rdev;
        if (same_terminal)
            save_flags(write_fd_, write_mode_);
        else
            save_mode(write_fd_, write_mode_);
    }
    if (!read_mode_.have_flags || (write_fd_ != read_fd_ && !write_mode_.have_flags)) {
        // a standard descriptor that is not open
        close();
        return false;
    }
    // Both saved before either changes: standard input and output may share one description.
    enter_raw_mode(read_mode_);
    enter_nonblocking(read_mode_);
    if (write_fd_ != read_fd_) {
        enter_raw_mode(write_mode_);
        enter_nonblocking(write_mode_);
    }
    return true;
}

bool CallerLine::open_descriptors(int port_number, const std::string& comdev) {
    if (port_number <= 0) return false;
    if (comdev == "stdio") {  // open() refuses them when either is not open
        read_fd_ = 0;
        write_fd_ = 1;
        return true;
    }
    if (comdev.starts_with("fd:")) {
        int fd = inherited_descriptor(comdev);
        if (fd < 0) return false;
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // a sysop shell must never inherit the caller
        read_fd_ = write_fd_ = fd;
        return true;
    }
    if (comdev.starts_with("tcp:") || comdev.starts_with("unix:")) {
        const bool tcp = comdev.starts_with("tcp:");
        const std::string_view where = std::string_view(comdev).substr(tcp ? 4 : 5);
        int fd = tcp ? connect_tcp(where) : connect_unix(where);
        if (fd < 0) return false;
        read_fd_ = write_fd_ = fd;
        owns_fd_ = true;
        return true;
    }
    std::string path = comdev.empty() ? "/dev/ttyS" + std::to_string(port_number - 1) : comdev;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    read_fd_ = write_fd_ = fd;
    owns_fd_ = true;
    return true;
}

// After save_mode of the read side: its termios tell whether it is a terminal.
void CallerLine::classify() {
    read_stat_known_ = ::fstat(read_fd_, &read_stat_) == 0;
    write_stat_known_ =
        write_fd_ == read_fd_ ? read_stat_known_ : ::fstat(write_fd_, &write_stat_) == 0;
    if (write_fd_ == read_fd_) write_stat_ = read_stat_;
    tty_ = read_mode_.have_termios;
    socket_ = read_stat_known_ && S_ISSOCK(read_stat_.st_mode);
    write_socket_ = write_stat_known_ && S_ISSOCK(write_stat_.st_mode);
    int bits;
    serial_ =
        tty_ && read_stat_known_ && !is_pseudo_terminal(read_stat_.st_rdev) && modem_bits(&bits);
    if (write_socket_) pace_.start(write_fd_);
    const int capacity = write_socket_ ? large_buffer : small_buffer;
    if (capacity != capacity_) buffer_.reset(new std::uint8_t[capacity]);
    capacity_ = capacity;
}

void CallerLine::close() {
    if (write_fd_ >= 0) flush_at_close();
    pace_.stop();
    if (write_fd_ != read_fd_) restore_mode(write_mode_);
    restore_mode(read_mode_);
    if (owns_fd_ && read_fd_ >= 0) ::close(read_fd_);
    read_fd_ = write_fd_ = -1;
    owns_fd_ = tty_ = serial_ = socket_ = write_socket_ = lost_ = false;
    read_stat_known_ = write_stat_known_ = false;
    read_mode_ = write_mode_ = SavedMode{};
}

int CallerLine::read(std::uint8_t* buf, int max) {
    if (read_fd_ < 0 || max <= 0) return 0;
    for (;;) {
        ssize_t n = ::read(read_fd_, buf, static_cast<std::size_t>(max));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return lost_ ? -1 : 0;
        lost_ = true;  // end of file, EIO or another error: the peer has gone
        return -1;
    }
}

int CallerLine::send_now(const std::uint8_t* buf, int count) {
    return send_now(buf, count, nullptr, 0);
}

int CallerLine::send_now(const std::uint8_t* first, int first_count, const std::uint8_t* second,
                         int second_count) {
    const int offered = first_count + second_count;
    for (;;) {
        // A paced socket is offered only what it may hold: the rest waits for room.
        const int room = write_socket_ ? pace_.before_send(clock_us()) : offered;
        if (room <= 0) {
            pace_.sent(0, offered);
            full_ = true;
            return 0;
        }
        const int first_part = std::min(first_count, room);
        const int second_part = std::min(second_count, room - first_part);
        iovec pieces[2] = {
            {const_cast<std::uint8_t*>(first), static_cast<std::size_t>(first_part)},
            {const_cast<std::uint8_t*>(second), static_cast<std::size_t>(second_part)}};
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = second_part > 0 ? 2 : 1;
        ssize_t n = write_socket_ ? ::sendmsg(write_fd_, &message, MSG_NOSIGNAL)
                                  : ::writev(write_fd_, pieces, second_part > 0 ? 2 : 1);
        if (n >= 0) {
            pace_.sent(static_cast<int>(n), offered);
            full_ = n < offered;
            return static_cast<int>(n);
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pace_.sent(0, offered);
            full_ = true;
            return 0;
        }
        lost_ = true;  // EPIPE, EIO, ECONNRESET, ...
        return -1;
    }
}

int CallerLine::gather_limit() const {
    return write_socket_ ? std::clamp(pace_.limit(), small_buffer, large_buffer) : small_buffer;
}

std::uint8_t* CallerLine::gather_end(int n) {
    if (head_ + pending_ + n > capacity_) {
        std::memmove(buffer_.get(), buffer_.get() + head_, static_cast<std::size_t>(pending_));
        head_ = 0;
    }
    return buffer_.get() + head_ + pending_;
}

void CallerLine::consumed(int n) {
    head_ += n;
    pending_ -= n;
    if (pending_ == 0) head_ = 0;
}

bool CallerLine::flush() {
    if (pending_ == 0 || write_fd_ < 0) return true;
    if (lost_) {
        pending_ = head_ = 0;
        return true;
    }
    const int n = send_now(buffer_.get() + head_, pending_);
    if (n < 0) {
        pending_ = head_ = 0;
        return true;
    }
    consumed(n);
    return pending_ == 0;
}

int CallerLine::write(const std::uint8_t* buf, int count) {
    if (write_fd_ < 0) return count;  // no line: nothing is sent
    if (lost_) return -1;
    if (count <= 0) return 0;
    const int limit = gather_limit();
    if (pending_ + count <= limit || known_full()) {  // gathered, as much as fits
        // A line found full takes nothing until a wait sees it drain: no write is tried.
        const int take = std::clamp(limit - pending_, 0, count);
        std::memcpy(gather_end(take), buf, static_cast<std::size_t>(take));
        pending_ += take;
        if (pending_ >= limit && !known_full()) flush();
        return lost_ ? -1 : take;
    }
    // More than the buffer holds: what is gathered and the new piece go out in one write.
    const int n = send_now(buffer_.get() + head_, pending_, buf, count);
    if (n < 0) {
        pending_ = head_ = 0;
        return -1;
    }
    int sent = 0;  // of the new piece
    if (n < pending_) {
        consumed(n);
    } else {
        sent = n - pending_;
        pending_ = head_ = 0;
    }
    // What the line does not take at once waits here, as much as fits: the door goes on with
    // its next piece of work while the line drains.
    const int rest = std::clamp(limit - pending_, 0, count - sent);
    std::memcpy(gather_end(rest), buf + sent, static_cast<std::size_t>(rest));
    pending_ += rest;
    return sent + rest;
}

// What is still buffered gets a short while to go out before the line is given back.
void CallerLine::flush_at_close() {
    for (int round = 0; round < 20 && !flush() && !lost_; ++round) {
        pollfd p{write_fd_, POLLOUT, 0};
        if (::poll(&p, 1, 100) < 0 && errno != EINTR) break;
    }
    pending_ = head_ = 0;
}

bool CallerLine::modem_bits(int* bits) const {
    return read_fd_ >= 0 && ::ioctl(read_fd_, TIOCMGET, bits) == 0;
}

bool CallerLine::modem_carrier() const {
    int bits;
    if (serial_ && modem_bits(&bits)) return (bits & TIOCM_CAR) != 0;
    return true;
}

bool CallerLine::cts() {
    int bits;
    if (serial_ && modem_bits(&bits)) return (bits & TIOCM_CTS) != 0;
    return true;
}

void CallerLine::set_dtr(bool raised) {
    if (read_fd_ < 0) return;
    if (!raised && write_fd_ >= 0) flush_at_close();  // what was sent goes before the hang-up
    if (socket_) {
        if (!raised) {
            ::shutdown(read_fd_, SHUT_RDWR);  // a socket's "hang up"
            lost_ = true;
        }
        return;
    }
    if (!serial_) return;  // a pty (or a terminal without modem lines) has no DTR
    int bits = raised ? TIOCM_DTR | TIOCM_RTS : TIOCM_DTR;
    ::ioctl(read_fd_, raised ? TIOCMBIS : TIOCMBIC, &bits);
}

std::vector<dev_t> CallerLine::terminal_devices() const {
    std::vector<dev_t> all;
    if (read_fd_ < 0) return all;
    if (read_stat_known_) all = terminal_devices_of_stat(read_stat_);
    if (write_fd_ != read_fd_ && write_stat_known_) {
        std::vector<dev_t> more = terminal_devices_of_stat(write_stat_);
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

std::vector<int> CallerLine::descriptors() const {
    if (read_fd_ < 0) return {};
    return {read_fd_, write_fd_};
}

int CallerLine::rows() const {
    winsize size{};
    if (read_fd_ < 0 || !tty_ || ::ioctl(read_fd_, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

bool descriptor_is_socket(int n) {
    struct stat st;
    return n >= 0 && ::fstat(n, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool standard_input_is_terminal() { return ::isatty(0) == 1; }

}  // namespace zorvane::platform
