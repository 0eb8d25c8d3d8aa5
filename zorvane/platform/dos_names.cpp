// DOS names on Linux, and DOS error codes for Linux errors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <unordered_map>

#include "zorvane/platform/device.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/platform/letter_case.h"

namespace zorvane::platform {

namespace {

struct ErrnoCode {
    int err;
    int dos;
};

constexpr ErrnoCode errno_codes[] = {
    {ENOENT, dos_file_not_found},
    {ENOTDIR, dos_path_not_found},
    {ENAMETOOLONG, dos_path_not_found},
    {ELOOP, dos_path_not_found},
    {EMFILE, dos_too_many_open_files},
    {ENFILE, dos_too_many_open_files},
    {EACCES, dos_access_denied},
    {EPERM, dos_access_denied},
    {EROFS, dos_access_denied},
    {EISDIR, dos_access_denied},
    {ETXTBSY, dos_access_denied},
    {ENOTEMPTY, dos_access_denied},
    {EAGAIN, dos_access_denied},  // a region locked by another process
    {EDEADLK, dos_access_denied},
    {ENOLCK, dos_access_denied},
    {EBADF, dos_invalid_handle},
    {ENOMEM, dos_insufficient_memory},
    {EINVAL, dos_invalid_function},
    {EXDEV, dos_not_same_device},
    {EBUSY, dos_sharing_violation},
    {ENOSPC, dos_disk_full},
    {EDQUOT, dos_disk_full},
    {EFBIG, dos_disk_full},
    {EEXIST, dos_file_exists},
    {EIO, dos_general_failure},
};

bool entry_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that equals `name` but for case; the first in byte order when several do.
// A check of the set-up reads the directory without changing its access time where allowed.
DIR* open_listing(const std::string& dir) {
    const char* path = dir.empty() ? "." : dir.c_str();
    if (!probe_only_on()) return ::opendir(path);
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    if (fd < 0) return ::opendir(path);
    DIR* d = ::fdopendir(fd);
    if (!d) ::close(fd);
    return d;
}

std::optional<std::string> case_variant(const std::string& dir, std::string_view name) {
    DIR* d = open_listing(dir);
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = ::readdir(d)) {
        std::string_view entry(e->d_name);
        if (same_ignoring_case(entry, name) && (!best || entry < *best)) best = std::string(entry);
    }
    ::closedir(d);
    return best;
}

}  // namespace

// Drive prefix and separators: "C:\BBS\USERS" -> "$ZORDRIVE_C/BBS/USERS" (or "/BBS/USERS").
std::string linux_form(std::string_view dos_name) {
    std::string path;
    if (dos_name.size() >= 2 && dos_name[1] == ':' && ascii_upper(dos_name[0]) >= 'A' &&
        ascii_upper(dos_name[0]) <= 'Z') {
        std::string var = std::string("ZORDRIVE_") + ascii_upper(dos_name[0]);
        path = env_value(var.c_str());
        if (path.empty()) path = "/";
        if (path.back() != '/') path += '/';
        dos_name.remove_prefix(2);
        while (!dos_name.empty() && (dos_name.front() == '\\' || dos_name.front() == '/'))
            dos_name.remove_prefix(1);
    }
    for (char c : dos_name) path += c == '\\' ? '/' : c;
    return path;
}

namespace {

// Walks the path; every component that does not exist as written takes the case variant
// that does. Once a component is missing altogether the rest stays as written.
std::string resolve_case(const std::string& path) {
    std::string done = path.front() == '/' ? "/" : "";
    bool resolving = true;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t slash = path.find('/', pos);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string_view comp(path.data() + pos, end - pos);
        pos = end + 1;
        if (comp.empty()) continue;
        std::string candidate = done + std::string(comp);
        if (resolving && !entry_exists(candidate)) {
            if (auto variant = case_variant(done, comp))
                candidate = done + *variant;
            else
                resolving = false;
        }
        done = candidate;
        if (end < path.size()) done += '/';
    }
    return done;
}

}  // namespace

int dos_error_from_errno(int err) {
    for (const ErrnoCode& e : errno_codes)
        if (e.err == err) return e.dos;
    return dos_general_failure;
}

// Directories resolved so far, by the name as written: the door builds every path from a
// few upper-cased directories, and each would otherwise cost a scan of every parent.
namespace {
std::unordered_map<std::string, std::string> resolved_directories;
}  // namespace

std::string resolved_directory(const std::string& dir) {
    auto& cache = resolved_directories;
    auto it = cache.find(dir);
    if (it != cache.end() && entry_exists(it->second)) return it->second;
    std::string resolved = entry_exists(dir) ? dir : resolve_case(dir);
    if (entry_exists(resolved)) cache[dir] = resolved;
    return resolved;
}

void forget_resolved_directories() { resolved_directories.clear(); }

std::string map_dos_name(std::string_view dos_name) {
    std::string path = linux_form(dos_name);
    if (path.empty() || entry_exists(path)) return path;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
        return resolve_case(path);
    const std::string dir = resolved_directory(path.substr(0, slash));
    const std::string name = path.substr(slash + 1);
    if (entry_exists(dir + "/" + name)) return dir + "/" + name;
    if (auto variant = case_variant(dir, name)) return dir + "/" + *variant;
    return dir + "/" + name;
}

int dos_missing_code(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dos_file_not_found
                                                                : dos_path_not_found;
}

}  // namespace zorvane::platform
