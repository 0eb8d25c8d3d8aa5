// The fatal path and the record operations whose failures are fatal.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvane/util/code_location.h"
#include "zorvane/util/text.h"

namespace zorvane {

struct FatalState {
    bool running = false;  // the fatal path has begun; it runs at most once
    // Set by `kairon check`: an error is handed here, expanded, in place of the error log and
    // the fatal path; it ends the process itself (exit code 99 if it returns).
    void (*report)(std::string_view message) = nullptr;
};
extern FatalState fatal;

[[noreturn]] void fatal_error(std::string_view text);
[[noreturn]] void fatal_exit(std::string_view text);
[[noreturn]] void cant_open_error(std::uint16_t code);
int open_or_fail(std::string_view name, int access, std::uint16_t code);
void read_exact(int handle, void* buffer, std::uint32_t count);
void write_exact(int handle, const void* buffer, std::uint32_t count);
// The fatal report of a write of `count` bytes that wrote only `written` (negative: none), naming
// the file layer's current file and the system's reason.
[[noreturn]] void write_failure(long written, std::uint32_t count);
// Reads record `record` (0 the first) of `size` bytes, fatal when it cannot. `check_length`,
// if given, is shown the file's length in bytes (-1: unknown) before anything is read.
// Returns that length.
std::int64_t fetch_record(std::string_view name, std::uint32_t record, void* buffer,
                          std::uint32_t size, void (*check_length)(std::int64_t) = nullptr);
void store_record(std::string_view name, std::uint32_t record, const void* buffer,
                  std::uint32_t size);
void store_record_at(int handle, std::uint32_t record, const void* buffer, std::uint32_t size);
void name_of_handle(int handle);
void delay_prompt();
// True once the fatal path has begun: failures inside it are ignored.
bool fatal_path_running();
// The heading of an error entry: date, time, node, caller and program.
Text<255> error_heading();
// An error entry (heading and message) appended to "$door.err" and written to standard error:
// the fatal path's record, also used for errors that do not end the run at once. The file
// layer's current file name is left as it was.
void record_error(const Text<255>& heading, const Text<255>& message);

struct FileFailure;

// Run-time errors of the door (2, 3, 5, 100 read, 101 write, 103 not open, 106 numeric format,
// 203 heap). End through runtime_error_exit with "Runtime error: N PC=XXXX:XXXX"; the PC part
// names the code location that raised the error.
[[noreturn]] void runtime_error(int code, CodeLocation where = CodeLocation::current());
// A run-time error of a file operation: the message goes on with the file and the system's
// reason, "Runtime error: 101 PC=XXXX:XXXX on NAME (No space left on device)". Pass the
// failure the operation left: a TextFile's `failure` after text_close, or
// file_layer.last_failure right after a failed open.
[[noreturn]] void runtime_error(int code, const FileFailure& failure,
                                CodeLocation where = CodeLocation::current());
// The new handler: heap exhaustion is run-time error 203.
[[noreturn]] void heap_exhausted();

}  // namespace zorvane
