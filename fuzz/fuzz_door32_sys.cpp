// DOOR32.SYS as the door reads it, and the line splitting every drop-file reader shares.
#include "fuzz_drop_lines.h"
#include "zorvane/lifecycle/drop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::check_drop_file_lines(bytes);
    const zorvane::DropFileRead r = zorvane::parse_door32_sys(bytes);
    fuzzing::check_drop_file_read(r);
    if (r.caller && (r.caller->comm_type < 0 || r.caller->comm_type > 2)) std::abort();
    return 0;
}
