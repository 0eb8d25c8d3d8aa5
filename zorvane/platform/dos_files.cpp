// Handle calls with DOS semantics on Linux files.
#include "zorvane/platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace zorvane::platform {

namespace {

constexpr std::uint8_t eof_mark = 26;  // Ctrl-Z
constexpr off_t block_size = 128;

int last_errno = 0;  // the system's reason for the last failure (errno), 0 when none

void set_error(int* error, int code) {
    if (error) *error = code;
}

// The DOS code for a failed call on `path`: a missing file in a missing directory is 3.
int code_for(int err, const std::string& path) {
    return err == ENOENT ? dos_missing_code(path) : dos_error_from_errno(err);
}

// Each records the errno behind the failure for error_text.
int fail(int* error, int err, int code) {
    last_errno = err;
    set_error(error, code);
    return -1;
}

bool refuse(int* error, int err, int code) {
    last_errno = err;
    set_error(error, code);
    return false;
}

int fail_errno(int* error, int err) { return fail(error, err, dos_error_from_errno(err)); }
bool refuse_errno(int* error, int err) { return refuse(error, err, dos_error_from_errno(err)); }

std::string directory_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int raw_open_plain(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Set by `kairon check`: reads leave access times alone where the system allows it, and the
// test that a file can be replaced makes no temporary.
bool probe_only = false;

int raw_open(const std::string& path, int flags) {
    const int quiet = probe_only && (flags & O_ACCMODE) == O_RDONLY ? O_NOATIME : 0;
    const int fd = raw_open_plain(path, flags | quiet);
    // O_NOATIME is for the file's owner only: for others the open is tried as it is.
    if (fd < 0 && quiet && errno == EPERM) return raw_open_plain(path, flags);
    return fd;
}

int opened(int fd, int* error);

// Opens with O_NONBLOCK so that a FIFO or device cannot hold up the open, then blocks again.
int open_path(const std::string& path, int flags, int* error) {
    if (path.empty()) return fail(error, ENOENT, dos_file_not_found);
    const int fd = raw_open(path, flags);
    if (fd < 0) {
        const int err = errno;
        return fail(error, err, code_for(err, path));
    }
    return opened(fd, error);
}

// The name as written is opened first (without O_CREAT, which would make a new file beside a
// case variant): only a name that cannot be opened as written takes the case-blind look-up,
// whose open then gives the result and the error as it always did.
int open_dos_name(std::string_view dos_name, int flags, int* error) {
    const std::string as_written = linux_form(dos_name);
    if (!as_written.empty()) {
        const int fd = raw_open(as_written, flags & ~O_CREAT);
        if (fd >= 0) return opened(fd, error);
    }
    return open_path(map_dos_name(dos_name), flags, error);
}

// The checks of a new descriptor: no directory, and blocking again unless a regular file.
int opened(int fd, int* error) {
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {  // DOS opens no directories
        ::close(fd);
        return fail(error, EISDIR, dos_access_denied);
    }
    // Reads and writes of a regular file never wait, O_NONBLOCK or not: only another kind of
    // file needs it cleared.
    if (!known || !S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    set_error(error, dos_ok);
    return fd;
}

// Another process holds a lock that a read of [position, position + count) conflicts with.
// Locks of this process never count (POSIX lock queries do not report the caller's own). The
// region is given from the current position, so no seek is needed to learn it.
bool read_region_locked(int handle, std::size_t count) {
    struct flock query {};
    query.l_type = F_RDLCK;
    query.l_whence = SEEK_CUR;
    query.l_start = 0;
    query.l_len = count == 0 ? 1 : static_cast<off_t>(count);
    if (::fcntl(handle, F_GETLK, &query) != 0) return false;
    return query.l_type != F_UNLCK;
}

// Never waits: a lock that another process holds is refused (EAGAIN or EACCES).
bool set_lock(int handle, short type, off_t start) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 0;  // to the end and beyond
    int r;
    do {
        r = ::fcntl(handle, F_SETLK, &lock);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// A write of `count` bytes at `offset` stays within the file-size limit: a write past it
// would be cut short, so it is not begun (a record is written whole or not at all).
bool within_size_limit(int handle, std::int64_t offset, std::size_t count) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    struct stat st;
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if (offset < 0) {  // at the current position, or at the end for an appending descriptor
        const int flags = ::fcntl(handle, F_GETFL);
        offset = flags >= 0 && (flags & O_APPEND) ? st.st_size : ::lseek(handle, 0, SEEK_CUR);
        if (offset < 0) return true;
    }
    return static_cast<std::uint64_t>(offset) + count <= limit.rlim_cur;
}

// The path a chain of symbolic links finally reaches (which may not exist yet).
std::string final_target(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<std::size_t>(st.st_size) + 256, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return path;
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : directory_of(path) + "/" + link;
    }
    return path;
}

// The temporary beside `target` that replaces it: "." + its name + "." + six random characters.
constexpr std::string_view temp_suffix = ".XXXXXX";
std::string temp_pattern(const std::string& target) {
    return directory_of(target) + "/." + name_of(target) + std::string(temp_suffix);
}

// `entry` is a name that temp_pattern made for `target_name` (mkostemp's letters and digits).
bool is_temp_of(std::string_view entry, const std::string& target_name) {
    const std::size_t random_length = temp_suffix.size() - 1;
    if (entry.size() != target_name.size() + 2 + random_length) return false;
    if (entry.front() != '.' || entry.substr(1, target_name.size()) != target_name) return false;
    if (entry[target_name.size() + 1] != '.') return false;
    for (char c : entry.substr(entry.size() - random_length))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

mode_t creation_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary takes the old file's mode and, as far as allowed, its owner and group (a link
// that is replaced itself has none of its own: the temporary takes a new file's).
void copy_ownership(int fd, const std::string& target) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        ::fchmod(fd, creation_mode());
        return;
    }
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        [[maybe_unused]] int r = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    ::fchmod(fd, st.st_mode & 07777);
}

void sync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The name as written is tried first; only a name not there as written is looked up.
// `reached`, if given, is the Linux path that map_dos_name gives.
bool stat_dos_name(std::string_view dos_name, struct stat* st, std::string* reached = nullptr) {
    const std::string as_written = linux_form(dos_name);
    if (reached) *reached = as_written;
    if (as_written.empty()) return false;
    if (::stat(as_written.c_str(), st) == 0) return true;
    const std::string path = map_dos_name(dos_name);
    if (reached) *reached = path;
    return path != as_written && ::stat(path.c_str(), st) == 0;
}

// The path a DOS name finally reaches through symbolic links (which may not exist yet), or
// with Links::refuse the name's own path. A name that is there as written and is no link is
// that path: one look at it.
std::string target_of(std::string_view dos_name, Links links = Links::follow) {
    const std::string as_written = linux_form(dos_name);
    struct stat st;
    if (!as_written.empty() && ::lstat(as_written.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return as_written;
    const std::string mapped = map_dos_name(dos_name);
    return mapped.empty() || links == Links::refuse ? mapped : final_target(mapped);
}

int link_flags(Links links) { return links == Links::refuse ? O_NOFOLLOW : 0; }

}  // namespace

int file_open(std::string_view dos_name, int access, int* error, Links links) {
    static constexpr int modes[] = {O_RDONLY, O_WRONLY, O_RDWR};
    if (access < 0 || access > 2) return fail(error, EINVAL, dos_invalid_access);
    return open_dos_name(dos_name, modes[access] | link_flags(links), error);
}

int file_create(std::string_view dos_name, int* error) {
    return open_path(map_dos_name(dos_name), O_RDWR | O_CREAT | O_TRUNC, error);
}

long file_read(int handle, void* buf, std::size_t count, int* error) {
    if (read_region_locked(handle, count)) return fail(error, EAGAIN, dos_access_denied);
    ssize_t n;
    do {
        n = ::read(handle, buf, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail_errno(error, errno);
    set_error(error, dos_ok);
    return static_cast<long>(n);
}

long file_write(int handle, const void* buf, std::size_t count, int* error) {
    const auto* bytes = static_cast<const std::uint8_t*>(buf);
    std::size_t done = 0;
    if (!within_size_limit(handle, -1, count)) {  // a short write of nothing
        last_errno = EFBIG;
        set_error(error, dos_ok);
        return 0;
    }
    while (done < count) {
        ssize_t n = ::write(handle, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full disk, a quota or a file-size limit (RLIMIT_FSIZE) is a short write.
        if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
            last_errno = n == 0 ? ENOSPC : errno;
            break;
        }
        return fail_errno(error, errno);
    }
    set_error(error, dos_ok);
    return static_cast<long>(done);
}

std::int64_t file_seek(int handle, std::int64_t offset, int whence, int* error) {
    static constexpr int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2) return fail(error, EINVAL, dos_invalid_function);
    off_t p = ::lseek(handle, static_cast<off_t>(offset), origins[whence]);
    if (p < 0) return fail_errno(error, errno);
    set_error(error, dos_ok);
    return static_cast<std::int64_t>(p);
}

void file_close(int handle) {
    if (handle >= 0) ::close(handle);  // never retried: the descriptor is gone either way
}

bool file_delete(std::string_view dos_name) {
    std::string path = map_dos_name(dos_name);
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool file_exists(std::string_view dos_name) {
    struct stat st;
    return stat_dos_name(dos_name, &st);
}

bool file_rename(std::string_view from, std::string_view to, int* error) {
    std::string source = map_dos_name(from), target = map_dos_name(to);
    if (source.empty() || target.empty()) return refuse(error, ENOENT, dos_file_not_found);
    if (::rename(source.c_str(), target.c_str()) == 0) {
        set_error(error, dos_ok);
        return true;
    }
    int err = errno;
    struct stat st;
    bool source_there = ::lstat(source.c_str(), &st) == 0;
    return refuse(error, err, code_for(err, source_there ? target : source));
}

void file_touch(std::string_view dos_name) {
    std::string path = map_dos_name(dos_name);
    if (!path.empty()) ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
}

int file_open_append(std::string_view dos_name, int* error) {
    // Read access too: the trailing end-of-file mark is looked for before appending.
    return open_dos_name(dos_name, O_RDWR | O_APPEND | O_CREAT, error);
}

namespace {

// Where the trailing Ctrl-Z marks of the file's last block begin, or -1 when it ends with none.
off_t trailing_marks_at(int handle) {
    struct stat st;
    if (::fstat(handle, &st) != 0 || st.st_size == 0) return -1;
    const off_t block = (st.st_size - 1) & ~(block_size - 1);
    std::uint8_t buf[block_size];
    const ssize_t n = ::pread(handle, buf, static_cast<std::size_t>(st.st_size - block), block);
    ssize_t cut = n;
    while (cut > 0 && buf[cut - 1] == eof_mark) --cut;
    return n > 0 && cut < n && block + n == st.st_size ? block + cut : -1;
}

}  // namespace

// The marks are looked for first without a lock: a file that ends without one (every file
// that this door appended to last) needs none. Under the lock they are looked for again, so
// that an appender that cut them meanwhile is not cut after.
bool file_drop_trailing_eof_mark(int handle) {
    const off_t marks = trailing_marks_at(handle);
    if (marks < 0) return true;
    if (!set_lock(handle, F_WRLCK, marks & ~(block_size - 1))) {
        last_errno = EAGAIN;
        return false;
    }
    if (const off_t cut = trailing_marks_at(handle); cut >= 0) {
        [[maybe_unused]] int r = ::ftruncate(handle, cut);
    }
    set_lock(handle, F_UNLCK, 0);
    return true;
}

namespace {

// The file that `target` names, if there, may be replaced: no directory, and writable. A link
// that is to be replaced itself may always be.
bool target_replaceable(const std::string& target, int* error) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
    // A file without any write permission is read-only, as a DOS read-only file is, even to
    // root, who could otherwise replace it.
    const bool read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (S_ISDIR(st.st_mode)) return refuse(error, EISDIR, dos_access_denied);
    if (read_only) return refuse(error, EACCES, dos_access_denied);
    if (::access(target.c_str(), W_OK) != 0) return refuse(error, errno, dos_access_denied);
    return true;
}

}  // namespace

bool file_replace_begin(std::string_view dos_name, ReplaceFile* r, int* error, Links links) {
    *r = ReplaceFile{};
    const std::string target = target_of(dos_name, links);
    if (target.empty()) return refuse(error, ENOENT, dos_file_not_found);
    if (!target_replaceable(target, error)) return false;
    std::string temp = temp_pattern(target);
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return refuse(error, err, code_for(err, temp));
    }
    copy_ownership(fd, target);
    r->handle = fd;
    r->target_path = target;
    r->temp_path = temp;
    set_error(error, dos_ok);
    return true;
}

bool file_replace_commit(ReplaceFile* r, int* error) {
    if (r->handle < 0) return refuse(error, EBADF, dos_invalid_handle);
    int err = 0;
    if (::fsync(r->handle) != 0) err = errno;
    if (::close(r->handle) != 0 && err == 0) err = errno;
    r->handle = -1;
    if (err == 0 && ::rename(r->temp_path.c_str(), r->target_path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(r->temp_path.c_str());  // the old file stays as it was
        r->temp_path.clear();
        return refuse_errno(error, err);
    }
    sync_directory(directory_of(r->target_path));
    r->temp_path.clear();
    set_error(error, dos_ok);
    return true;
}

void file_replace_abandon(ReplaceFile* r) {
    if (r->handle >= 0) ::close(r->handle);
    if (!r->temp_path.empty()) ::unlink(r->temp_path.c_str());
    r->handle = -1;
    r->temp_path.clear();
}

void set_probe_only(bool on) { probe_only = on; }
bool probe_only_on() { return probe_only; }

// A replacement is tried for real and abandoned: only making the temporary shows a full disk,
// a quota or a directory that refuses new files to this process.
bool file_replace_possible(std::string_view dos_name, int* error, Links links) {
    if (probe_only) {  // the directory must take a new file; nothing is made in it
        const std::string dir = directory_of(target_of(dos_name, links));
        if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
        const int err = errno;
        return refuse(error, err, dos_error_from_errno(err));
    }
    ReplaceFile r;
    if (!file_replace_begin(dos_name, &r, error, links)) return false;
    file_replace_abandon(&r);
    return true;
}

int remove_stale_replace_temps(std::string_view dos_name, long min_age_seconds) {
    return remove_stale_replace_temps(std::span<const std::string_view>(&dos_name, 1),
                                      min_age_seconds);
}

// One scan of each directory, for all the names that lie in it.
int remove_stale_replace_temps(std::span<const std::string_view> dos_names, long min_age_seconds) {
    std::vector<std::pair<std::string, std::vector<std::string>>> directories;
    for (const std::string_view dos_name : dos_names) {
        for (const Links links : {Links::follow, Links::refuse}) {
            const std::string target = target_of(dos_name, links);
            if (target.empty()) continue;
            const std::string dir = directory_of(target);
            auto d = std::find_if(directories.begin(), directories.end(),
                                  [&](const auto& entry) { return entry.first == dir; });
            if (d == directories.end()) d = directories.insert(directories.end(), {dir, {}});
            if (std::find(d->second.begin(), d->second.end(), name_of(target)) == d->second.end())
                d->second.push_back(name_of(target));
        }
    }
    const std::time_t oldest_kept = std::time(nullptr) - min_age_seconds;
    int removed = 0;
    for (const auto& [dir, names] : directories) {
        DIR* d = ::opendir(dir.c_str());
        if (!d) continue;
        while (const dirent* e = ::readdir(d)) {
            if (std::none_of(names.begin(), names.end(),
                             [&](const std::string& name) { return is_temp_of(e->d_name, name); }))
                continue;
            const std::string path = dir + "/" + e->d_name;
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (st.st_mtime >= oldest_kept) continue;
            if (::unlink(path.c_str()) == 0) ++removed;
        }
        ::closedir(d);
    }
    return removed;
}

int last_file_errno() { return last_errno; }

// The door has one thread. A file's EAGAIN is a lock: regular files never wait otherwise.
std::string error_text(int err) {
    if (err == EAGAIN || err == EWOULDBLOCK) return "locked by another process";
    if (err == ELOOP) return "a symbolic link, not followed";
    return std::strerror(err);
}

bool error_may_pass(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EBUSY || err == ETXTBSY || err == EDEADLK;
}

PathKind path_kind(std::string_view dos_name, std::string* reached) {
    struct stat st;
    if (!stat_dos_name(dos_name, &st, reached)) return PathKind::none;
    return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::file;
}

bool file_read_all(std::string_view dos_name, std::string* out, std::size_t limit, int* error) {
    out->clear();
    int fd = open_dos_name(dos_name, O_RDONLY, error);
    if (fd < 0) return false;
    char buf[4096];
    while (out->size() < limit) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out->size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return refuse(error, err, dos_error_from_errno(err));
        }
        if (n == 0) break;
        out->append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    set_error(error, dos_ok);
    return true;
}

bool file_write_at(std::string_view dos_name, std::int64_t offset, const void* buf,
                   std::size_t count, int* error, Links links) {
    int fd = open_dos_name(dos_name, O_WRONLY | link_flags(links), error);
    if (fd < 0) return false;
    if (!within_size_limit(fd, offset, count)) {
        ::close(fd);
        return refuse(error, EFBIG, dos_disk_full);
    }
    ssize_t n;
    do {
        n = ::pwrite(fd, buf, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    int err = n < 0 ? errno : 0;
    if (err == 0 && static_cast<std::size_t>(n) != count) err = ENOSPC;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    ::close(fd);
    if (err != 0) return refuse(error, err, dos_error_from_errno(err));
    set_error(error, dos_ok);
    return true;
}

}  // namespace zorvane::platform
