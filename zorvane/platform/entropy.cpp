// Unpredictable bits from the operating system, for the seeds of the games' draws.
#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "zorvane/platform/device.h"

namespace zorvane::platform {

namespace {

// getrandom: blocks only until the kernel's pool is ready, once after boot.
bool from_getrandom(std::uint8_t* buf, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(buf + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// A kernel without getrandom (or a filter refusing it) still has /dev/urandom.
bool from_urandom(std::uint8_t* buf, std::size_t size) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == size;
}

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t clock_ns(clockid_t id) {
    timespec ts{};
    ::clock_gettime(id, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

// The last resort when the kernel gives nothing: the nanoseconds of three clocks, the process
// and the addresses the loader chose. Far weaker than the kernel's bits, but never a fixed seed.
std::uint64_t from_the_process() {
    int on_stack = 0;
    std::uint64_t h = mix(clock_ns(CLOCK_REALTIME));
    h = mix(h ^ clock_ns(CLOCK_MONOTONIC));
    h = mix(h ^ clock_ns(CLOCK_PROCESS_CPUTIME_ID));
    h = mix(h ^ (static_cast<std::uint64_t>(::getpid()) << 32));
    h = mix(h ^ reinterpret_cast<std::uintptr_t>(&on_stack));
    return mix(h ^ reinterpret_cast<std::uintptr_t>(&from_the_process));
}

}  // namespace

std::uint64_t system_entropy() {
    std::uint8_t bytes[sizeof(std::uint64_t)];
    if (!from_getrandom(bytes, sizeof bytes) && !from_urandom(bytes, sizeof bytes))
        return from_the_process();
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace zorvane::platform
