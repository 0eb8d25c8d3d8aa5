// The display-file reader on arbitrary files, in both modes, with and without graphics.
#include "fuzz_common.h"
#include "zorvane/console/display_file.h"
#include "zorvane/console/output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::run_door_code([&](testing_support::FakeDevice&) {
        fuzzing::remote_caller();
        zorvane::output.graphics_mode = size > 0 && (data[0] & 1);
        zorvane::output.line_count = -30000;  // non-stop: no More prompts to answer
        const std::string path = fuzzing::write_input(data, size, "SCREEN");
        zorvane::display_file(path, size > 1 && (data[1] & 1) ? 2 : 1);
    });
}
