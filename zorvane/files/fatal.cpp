// Placeholder: replaced when this module is built.
#include "zorvane/files/fatal.h"

#include "zorvane/platform/device.h"

namespace zorvane {

// Ends the program through end_program(99) on each of the four fatal paths, whatever text, code or
// location they receive, while the open, read, write and record calls return at once without
// touching a file.
[[noreturn]] void fatal_error([[maybe_unused]] std::string_view text) { zorvane::platform::end_program(99); }
[[noreturn]] void fatal_exit([[maybe_unused]] std::string_view text) { zorvane::platform::end_program(99); }
[[noreturn]] void cant_open_error([[maybe_unused]] std::uint16_t code) { zorvane::platform::end_program(99); }
// The empty initialiser gives 0, not the -1 that dos_open returns on failure, so a test for a
// negative handle takes the result as open.
int open_or_fail([[maybe_unused]] std::string_view name, [[maybe_unused]] int access, [[maybe_unused]] std::uint16_t code) { return {}; }
void read_exact([[maybe_unused]] int handle, [[maybe_unused]] void* buffer, [[maybe_unused]] std::uint32_t count) {}
void write_exact([[maybe_unused]] int handle, [[maybe_unused]] const void* buffer, [[maybe_unused]] std::uint32_t count) {}
// The buffer is left as it was, so after the call it holds what the caller put there before.
void fetch_record([[maybe_unused]] std::string_view name, [[maybe_unused]] std::uint32_t record, [[maybe_unused]] void* buffer, [[maybe_unused]] std::uint32_t size) {}
void store_record([[maybe_unused]] std::string_view name, [[maybe_unused]] std::uint32_t record, [[maybe_unused]] const void* buffer, [[maybe_unused]] std::uint32_t size) {}
void store_record_at([[maybe_unused]] int handle, [[maybe_unused]] std::uint32_t record, [[maybe_unused]] const void* buffer, [[maybe_unused]] std::uint32_t size) {}
void name_of_handle([[maybe_unused]] int handle) {}
void delay_prompt() {}
[[noreturn]] void runtime_error([[maybe_unused]] int code, [[maybe_unused]] std::source_location where) { zorvane::platform::end_program(99); }

}  // namespace zorvane
