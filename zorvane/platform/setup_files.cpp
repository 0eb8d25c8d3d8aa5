// The system side of `kairon init` and `kairon check`.
#include "zorvane/platform/setup_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zorvane/platform/device.h"

namespace zorvane::platform {

namespace {

// Returns false so that a bool caller can set the reason and give up in one statement; `reason`
// may be null.
bool fail(std::string* reason, int err) {
    if (reason) *reason = std::strerror(err);
    return false;
}

std::string name_of_user(uid_t uid) {
    std::vector<char> buf(16384);
    passwd pw;
    passwd* found = nullptr;
    // A lookup can succeed and still find no entry, so `found` is tested too; either way the
    // number stands in.
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

}  // namespace

bool make_directories(const std::string& dir, unsigned mode, std::string* reason) {
    std::string sofar;
    std::size_t at = 0;
    while (at != std::string::npos) {
        // Each pass takes a longer prefix: "/a/b" gives "/a", then "/a/b", where find returns npos
        // and the loop ends after this pass.
        const std::size_t next = dir.find('/', at + 1);
        sofar = dir.substr(0, next);
        at = next;
        if (sofar.empty()) continue;
        struct stat st;
        if (::stat(sofar.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return fail(reason, ENOTDIR);
            continue;
        }
        // EEXIST passes because another process may have made the directory since the stat. The
        // chmod restores bits the umask took from mkdir; directories the stat found keep their
        // mode.
        if (::mkdir(sofar.c_str(), mode) != 0 && errno != EEXIST) return fail(reason, errno);
        if (::chmod(sofar.c_str(), mode) != 0) return fail(reason, errno);
    }
    return true;
}

NewFile create_new_file(const std::string& path, std::string_view bytes, unsigned mode,
                        std::string* reason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST) return NewFile::kept;
        fail(reason, errno);
        return NewFile::failed;
    }
    std::size_t done = 0;
    int err = 0;
    // A short write goes on from `done` and EINTR tries again. A write of 0 bytes counts as a full
    // disk, or the loop might never end.
    while (done < bytes.size() && err == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            err = errno;
        else if (n == 0)
            err = ENOSPC;
    }
    // Each step runs only while `err` is 0, so the first error is the one reported; close runs
    // regardless, to free the descriptor.
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return NewFile::made;
    ::unlink(path.c_str());  // never a half-written file
    fail(reason, err);
    return NewFile::failed;
}

std::string absolute_path(const std::string& path) {
    const std::string whole =
        !path.empty() && path.front() == '/' ? path : current_directory() + "/" + path;
    std::vector<std::string> parts;
    std::size_t at = 0;
    // "/a/./b//../c" keeps a and b, drops b at "..", then adds c: "/a/c". A ".." at the root is
    // dropped.
    while (at <= whole.size()) {
        std::size_t next = whole.find('/', at);
        if (next == std::string::npos) next = whole.size();
        const std::string part = whole.substr(at, next - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string own_program_path(const std::string& fallback) {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the length it returns.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fallback;
    return std::string(buf, static_cast<std::size_t>(n));
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string owner_name(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return name_of_user(st.st_uid);
}

std::string user_name() { return name_of_user(::geteuid()); }

bool may_write_file(const std::string& path, std::string* reason) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return fail(reason, errno);
    return true;
}

bool may_add_file(const std::string& dir, std::string* reason) {
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return fail(reason, errno);
    return true;
}

int run_apart(int (*body)(void*), void* context) {
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int code = body(context);
        // _exit does not flush stdio, so the child's output would be lost without this.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Only the low 8 bits of the body's result survive: 256 arrives as 0, and -1 as 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zorvane::platform
