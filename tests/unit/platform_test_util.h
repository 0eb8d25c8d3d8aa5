// Helpers for the tests of the real platform: ptys, environment, CPU time, child processes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform_test {

// One pty pair: the test holds the master; the door opens the slave by its path.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;

    Pty() {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
            path = ::ttyname(slave);
            ::fcntl(master, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        }
    }
    ~Pty() {
        close_master();
        close_slave();
    }
    void close_master() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    void close_slave() {
        if (slave >= 0) ::close(slave);
        slave = -1;
    }
    // What the door wrote, waiting up to timeout_ms for the first byte.
    std::string read_master(int timeout_ms = 1000) const;
};

// Sets (or with nullopt unsets) environment variables and puts them back afterwards.
class Env {
public:
    Env(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars);
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::int64_t now_ms();
std::int64_t cpu_ms();  // user + system time of this process

// Runs `body` in a forked child whose exit code is its result.
pid_t start_child(const std::function<int()>& body);
// The child's exit code (255 when it died of a signal or was stopped).
int child_result(pid_t pid);
inline int in_child(const std::function<int()>& body) { return child_result(start_child(body)); }

inline std::string Pty::read_master(int timeout_ms) const {
    std::string got;
    std::int64_t end = now_ms() + timeout_ms;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        std::int64_t left = end - now_ms();
        if (left < 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        end = now_ms() + 50;  // keep reading while bytes flow
    }
    return got;
}

inline Env::Env(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
}

inline Env::~Env() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

inline std::int64_t now_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

inline std::int64_t cpu_ms() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

inline pid_t start_child(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

inline int child_result(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (WIFSTOPPED(status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return 255;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace platform_test
