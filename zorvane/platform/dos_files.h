// Files with DOS names and DOS error codes on Linux.
//
// Names: `\` is a separator; a drive prefix `X:` maps to the directory in ZORDRIVE_X (or `/`
// when unset); a name starting with `/` is a Linux path as it stands; anything else is relative
// to the current directory. Every component that does not exist as written is looked up
// case-insensitively in its directory (exact match first). A created file takes the name as
// written when no case-variant exists.
//
// Errors: Linux errno values are mapped onto the DOS codes the door's messages use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::platform {

// DOS error codes the door distinguishes.
enum DosError : int {
    dos_ok = 0,
    dos_invalid_function = 1,
    dos_file_not_found = 2,
    dos_path_not_found = 3,
    dos_too_many_open_files = 4,
    dos_access_denied = 5,
    dos_invalid_handle = 6,
    dos_insufficient_memory = 8,
    dos_invalid_access = 12,
    dos_not_same_device = 17,
    dos_write_protect = 19,
    dos_general_failure = 31,
    dos_sharing_violation = 32,
    dos_lock_violation = 33,
    dos_disk_full = 39,  // never reported by DOS itself: a full disk is a short write
    dos_file_exists = 80,
};

// Maps an errno value to the DOS code.
int dos_error_from_errno(int err);

// The Linux path a DOS name reaches, resolving case variants of existing components.
std::string map_dos_name(std::string_view dos_name);
// The DOS name as written in Linux form (drive and separators mapped), no case looked up:
// where that path exists, it is what map_dos_name returns.
std::string linux_form(std::string_view dos_name);
// Forgets the directories map_dos_name has resolved (a new run starts with none).
void forget_resolved_directories();
// The code for a Linux path that is not there: 2 when its directory exists, 3 when not.
int dos_missing_code(const std::string& linux_path);

// Whether a call may go through a symbolic link at the name. A host's files written back are
// never written through a link: a replaced file replaces the link itself, a file changed in
// place is refused ("a symbolic link, not followed").
enum class Links { follow, refuse };

// Handle calls. Each returns -1 on failure and stores the DOS code in *error (0 on success).
// Access: 0 read only, 1 write only, 2 read and write. Opens are deny-none (Linux default);
// a read of a region that another process holds a write lock on is access denied (5).
// A full disk is a short write without an error, as under DOS. Positions are 64-bit. A write
// that the file-size limit (RLIMIT_FSIZE) would cut writes nothing ("File too large").
int file_open(std::string_view dos_name, int access, int* error, Links links = Links::follow);
int file_create(std::string_view dos_name, int* error);  // create or truncate
long file_read(int handle, void* buf, std::size_t count, int* error);
long file_write(int handle, const void* buf, std::size_t count, int* error);
// whence: 0 from start, 1 from current, 2 from end. Returns the new position.
std::int64_t file_seek(int handle, std::int64_t offset, int whence, int* error);
void file_close(int handle);
bool file_delete(std::string_view dos_name);
// A directory search with every attribute allowed finds the name.
bool file_exists(std::string_view dos_name);
bool file_rename(std::string_view from, std::string_view to, int* error);

// Appends with O_APPEND semantics (one write per call, positions never wrap).
int file_open_append(std::string_view dos_name, int* error);
// Under an fcntl write lock: when the file ends with Ctrl-Z marks inside its last 128-byte
// block, truncates it at the first of them. Bytes after a mark are never cut away. A file
// without such marks takes no lock. The lock is never waited for: false (nothing cut) when
// another process holds it, with the reason "locked by another process".
bool file_drop_trailing_eof_mark(int handle);

// Replacing a file safely: the new content is written to a temporary beside the target and
// renamed over it once complete, keeping the old file's mode. A symbolic link at the name is
// followed (the link keeps pointing at the new file), or with Links::refuse replaced itself.
// Returns a handle to write to; `commit` flushes, closes and renames; `abandon` deletes the
// temporary and keeps the old file.
struct ReplaceFile {
    int handle = -1;
    std::string target_path;  // the Linux path that will be replaced
    std::string temp_path;
};
bool file_replace_begin(std::string_view dos_name, ReplaceFile* r, int* error,
                        Links links = Links::follow);
bool file_replace_commit(ReplaceFile* r, int* error);
void file_replace_abandon(ReplaceFile* r);
// A new file could take the place of `dos_name` now (its directory takes a new file): the
// replacement is begun and dropped. False with the DOS code.
bool file_replace_possible(std::string_view dos_name, int* error, Links links = Links::follow);
// For a start-up that must leave no trace (`kairon check`): file_replace_possible asks the
// system whether the directory takes a new file instead of making one, and files opened for
// reading keep their access time where the system allows (O_NOATIME: the file's owner).
void set_probe_only(bool on);
bool probe_only_on();

// Deletes the temporaries of file_replace_begin beside the file (".NAME.XXXXXX", beside the
// name and beside the file a link there reaches) that were
// last changed more than `min_age_seconds` ago: left by a run that was killed while it
// replaced the file. A younger one may be another process's replacement in progress.
// Returns how many were deleted.
int remove_stale_replace_temps(std::string_view dos_name, long min_age_seconds);
// The same for several files: each directory is read once.
int remove_stale_replace_temps(std::span<const std::string_view> dos_names, long min_age_seconds);

// Refreshes the modification time of a file.
void file_touch(std::string_view dos_name);

// The system's reason (errno) for the last call of this layer that failed or wrote short.
int last_file_errno();
// The system's text for an errno value ("Read-only file system"); a region or file locked by
// another process is "locked by another process".
std::string error_text(int err);
// The failure may pass if the call is tried again later: another process holds the file (a
// lock). Permissions, a read-only file system or too many open files do not pass by waiting.
bool error_may_pass(int err);
// What a name reaches: nothing, a file (anything that is not a directory), or a directory.
enum class PathKind { none, file, directory };
// `reached`, if given, is the Linux path the name reaches (map_dos_name's).
PathKind path_kind(std::string_view dos_name, std::string* reached = nullptr);
// The whole content of a file (up to `limit` bytes); false with the DOS code when it cannot
// be read.
bool file_read_all(std::string_view dos_name, std::string* out, std::size_t limit, int* error);
// Writes `count` bytes at `offset` of an existing file, in place, and flushes them to disk.
bool file_write_at(std::string_view dos_name, std::int64_t offset, const void* buf,
                   std::size_t count, int* error, Links links = Links::follow);

}  // namespace zorvane::platform
