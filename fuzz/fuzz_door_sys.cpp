// DOOR.SYS (31, 51 or 52 lines) as the door reads it, and the line splitting it rests on.
#include "fuzz_drop_lines.h"
#include "zorvane/lifecycle/drop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::check_drop_file_lines(bytes);
    fuzzing::check_drop_file_read(zorvane::parse_door_sys(bytes));
    return 0;
}
