// Placeholder: replaced when this module is built.
#include "zorvane/platform/dos_files.h"

#include "zorvane/platform/device.h"

namespace zorvane::platform {

int dos_error_from_errno([[maybe_unused]] int err) { return {}; }
std::string map_dos_name([[maybe_unused]] std::string_view dos_name) { return {}; }
int file_open([[maybe_unused]] std::string_view dos_name, [[maybe_unused]] int access, [[maybe_unused]] int* error) { return {}; }
int file_create([[maybe_unused]] std::string_view dos_name, [[maybe_unused]] int* error) { return {}; }
long file_read([[maybe_unused]] int handle, [[maybe_unused]] void* buf, [[maybe_unused]] std::size_t count, [[maybe_unused]] int* error) { return {}; }
long file_write([[maybe_unused]] int handle, [[maybe_unused]] const void* buf, [[maybe_unused]] std::size_t count, [[maybe_unused]] int* error) { return {}; }
std::int64_t file_seek([[maybe_unused]] int handle, [[maybe_unused]] std::int64_t offset, [[maybe_unused]] int whence, [[maybe_unused]] int* error) { return {}; }
void file_close([[maybe_unused]] int handle) {}
bool file_delete([[maybe_unused]] std::string_view dos_name) { return {}; }
bool file_exists([[maybe_unused]] std::string_view dos_name) { return {}; }
bool file_rename([[maybe_unused]] std::string_view from, [[maybe_unused]] std::string_view to, [[maybe_unused]] int* error) { return {}; }
int file_open_append([[maybe_unused]] std::string_view dos_name, [[maybe_unused]] int* error) { return {}; }
void file_drop_trailing_eof_mark([[maybe_unused]] int handle) {}
bool file_replace_begin([[maybe_unused]] std::string_view dos_name, [[maybe_unused]] ReplaceFile* r, [[maybe_unused]] int* error) { return {}; }
bool file_replace_commit([[maybe_unused]] ReplaceFile* r, [[maybe_unused]] int* error) { return {}; }
void file_replace_abandon([[maybe_unused]] ReplaceFile* r) {}
void file_touch([[maybe_unused]] std::string_view dos_name) {}

}  // namespace zorvane::platform
