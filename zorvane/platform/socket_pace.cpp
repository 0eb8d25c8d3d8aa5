#include "zorvane/platform/socket_pace.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

namespace zorvane::platform {

namespace {

// The rate is taken over this much time on the line, or this many bytes, whichever comes first
// (over TCP, time only).
constexpr std::int64_t measure_us = 100'000;
constexpr std::int64_t measure_bytes = 64 << 10;

int socket_option(int fd, int level, int name) {
    int value = 0;
    socklen_t size = sizeof value;
    return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
}

}  // namespace

void SocketPace::start(int fd) {
    stop();
    if (socket_option(fd, SOL_SOCKET, SO_TYPE) != SOCK_STREAM) return;
    const int family = socket_option(fd, SOL_SOCKET, SO_DOMAIN);
    if (family != AF_UNIX && family != AF_INET && family != AF_INET6) return;
    fd_ = fd;
    tcp_ = family != AF_UNIX;
    original_ = tcp_ ? socket_option(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT)
                     : socket_option(fd, SOL_SOCKET, SO_SNDBUF) / 2;  // it reports it doubled
    apply(first_limit);
}

void SocketPace::stop() {
    if (fd_ >= 0 && original_ >= 0) {  // a low-water mark of 0 is the system's default
        if (tcp_)
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &original_, sizeof original_);
        else
            ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &original_, sizeof original_);
    }
    *this = SocketPace{};
}

// Unsent bytes of a TCP socket (what is in flight has left); a Unix socket's bytes not yet
// read by its peer (with the kernel's bookkeeping, which a difference of two looks cancels).
std::int64_t SocketPace::queued() const {
    int n = 0;
    if (::ioctl(fd_, tcp_ ? SIOCOUTQNSD : SIOCOUTQ, &n) != 0) return 0;
    return n;
}

void SocketPace::apply(int limit) {
    limit_ = limit;
    if (tcp_) {
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit);
    } else {
        const int buffer = limit / 2;  // the kernel doubles it for its own bookkeeping
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    }
}

bool SocketPace::Stretch::long_enough(bool tcp) const {
    return us >= measure_us || (!tcp && bytes >= measure_bytes);
}

int SocketPace::Stretch::limit() const {
    const std::int64_t at_rate = bytes * hold_us / std::max<std::int64_t>(us, 1);
    return static_cast<int>(std::clamp<std::int64_t>(at_rate, least_limit, most_limit));
}

// Moved only by a factor of two or more: a rate that wobbles costs no system calls.
void SocketPace::move_to(int limit) {
    if (limit >= 2 * limit_ || 2 * limit <= limit_) apply(limit);
}

int SocketPace::before_send(std::int64_t now_us) {
    if (fd_ < 0) return INT_MAX;
    const std::int64_t q = queued();
    const std::int64_t drained = sent_total_ - q;
    // Only a stretch in which the door waited for room tells the caller's rate: one in which
    // the socket took all it was given says nothing (the door had no more, or a TCP peer's
    // receive buffer took a burst at the speed of the wire).
    if (refused_ && looked_us_ >= 0 && now_us > looked_us_) {
        busy_.add(std::max<std::int64_t>(drained - drained_, 0), now_us - looked_us_);
    }
    looked_us_ = now_us;
    drained_ = drained;
    if (busy_.long_enough(tcp_)) {
        // Over TCP a burst may vanish into the peer's receive buffer at the speed of the wire:
        // the bound grows by at most twice a stretch, and the next stretch corrects it.
        const int limit = busy_.limit();
        move_to(tcp_ ? std::min(limit, 2 * limit_) : limit);
        busy_ = Stretch{};
    }
    if (!tcp_) return INT_MAX;  // a Unix socket keeps to its send buffer itself
    return static_cast<int>(std::max<std::int64_t>(limit_ - q, 0));
}

}  // namespace zorvane::platform
