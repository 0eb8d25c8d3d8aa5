// DORINFO1.DEF as the door reads it: whatever the bytes, a caller with a name and a time
// within range, or a refusal naming the line; the file never gives a node or an alias.
#include "fuzz_drop_lines.h"
#include "zorvane/lifecycle/drop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::check_drop_file_lines(bytes);
    const zorvane::DropFileRead r = zorvane::parse_dorinfo_def(bytes);
    fuzzing::check_drop_file_read(r);
    if (r.caller) {
        const zorvane::DropCaller& c = *r.caller;
        if (c.node != 0 || !c.alias.empty()) std::abort();
        if (c.graphics != 'Y' && c.graphics != 'N') std::abort();
        if (c.seconds_left != c.minutes_left * 60 || c.baud < 0) std::abort();
    }
    return 0;
}
