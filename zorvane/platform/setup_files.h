// What `kairon init` and `kairon check` ask of the system: a door directory made without
// replacing anything, the program's own path, write tests that change nothing, and a step run
// in a process of its own.
#pragma once

#include <string>
#include <string_view>

namespace zorvane::platform {

// Makes `dir` and its missing parents with `mode`; the system's reason when it cannot.
bool make_directories(const std::string& dir, unsigned mode, std::string* reason);
enum class NewFile { made, kept, failed };
// Writes a file that is not there yet (O_EXCL: one that is there is never touched), with
// `mode` as given (not narrowed by the umask).
NewFile create_new_file(const std::string& path, std::string_view bytes, unsigned mode,
                        std::string* reason);
// An absolute path for `path` (the current directory before a relative one), "." and ".."
// steps and doubled separators taken out; symbolic links are kept.
std::string absolute_path(const std::string& path);
// The path of the running program (the link /proc/self/exe names), or `fallback`.
std::string own_program_path(const std::string& fallback);
bool is_directory(const std::string& path);
// The owner of a file as a user name (the number where no name is known); empty: no file.
std::string owner_name(const std::string& path);
// The user this process runs as, by name.
std::string user_name();

// Write tests that change nothing: the file can be opened for writing by this user
// (faccessat with the effective ids), or a directory takes a new file (write and search).
// The system's reason when not.
bool may_write_file(const std::string& path, std::string* reason);
bool may_add_file(const std::string& dir, std::string* reason);

// Runs `body` in a child process and returns its exit code (-1: it could not be run or died
// of a signal). Output on standard output goes out in the order the steps write it.
int run_apart(int (*body)(void*), void* context);

}  // namespace zorvane::platform
