// Placeholder: replaced when this module is built.
#include "zorvane/files/file_layer.h"

#include "zorvane/platform/device.h"

namespace zorvane {

FileLayerState file_layer;

void file_layer_init() {}
int dos_open([[maybe_unused]] std::string_view name, [[maybe_unused]] int access) { return {}; }
int dos_create([[maybe_unused]] std::string_view name) { return {}; }
long dos_read([[maybe_unused]] int handle, [[maybe_unused]] void* buffer, [[maybe_unused]] std::size_t count) { return {}; }
void dos_write([[maybe_unused]] int handle, [[maybe_unused]] const void* buffer, [[maybe_unused]] std::size_t count) {}
void dos_rseek([[maybe_unused]] int handle, [[maybe_unused]] std::uint32_t record, [[maybe_unused]] std::uint32_t record_size, [[maybe_unused]] int method) {}
void dos_lseek([[maybe_unused]] int handle, [[maybe_unused]] std::int64_t offset, [[maybe_unused]] int method) {}
std::int64_t dos_position() { return {}; }
void dos_close([[maybe_unused]] int handle) {}
void dos_delete([[maybe_unused]] std::string_view name) {}
bool dos_exists([[maybe_unused]] std::string_view name) { return {}; }
void dos_make_empty([[maybe_unused]] std::string_view name) {}
void dos_error_report([[maybe_unused]] int code, [[maybe_unused]] int op) {}
void bind_text_file([[maybe_unused]] TextFile& f, [[maybe_unused]] std::string_view name) {}
int text_open_read([[maybe_unused]] TextFile& f) { return {}; }
int text_open_write([[maybe_unused]] TextFile& f) { return {}; }
int text_open_append([[maybe_unused]] TextFile& f) { return {}; }
int text_open_replace([[maybe_unused]] TextFile& f) { return {}; }
void text_write([[maybe_unused]] TextFile& f, [[maybe_unused]] std::string_view text) {}
void text_write_line([[maybe_unused]] TextFile& f, [[maybe_unused]] std::string_view text) {}
bool text_close([[maybe_unused]] TextFile& f) { return {}; }
void text_close_checked([[maybe_unused]] TextFile& f) {}
Text<255> read_text_line([[maybe_unused]] TextFile& f, [[maybe_unused]] int limit) { return {}; }
int text_read_byte([[maybe_unused]] TextFile& f) { return {}; }
bool record_file_open([[maybe_unused]] RecordFile& r, [[maybe_unused]] std::string_view name, [[maybe_unused]] std::uint16_t capacity, [[maybe_unused]] std::uint16_t record_size) { return {}; }
bool record_file_next([[maybe_unused]] RecordFile& r, [[maybe_unused]] std::uint8_t* record) { return {}; }
std::uint16_t record_file_number([[maybe_unused]] const RecordFile& r) { return {}; }
void record_file_close([[maybe_unused]] RecordFile& r) {}
void dos_getmem([[maybe_unused]] std::uint8_t** pointer, [[maybe_unused]] std::uint32_t bytes) {}
void dos_freemem([[maybe_unused]] std::uint8_t** pointer) {}
std::uint32_t dos_maxavail() { return {}; }

}  // namespace zorvane
