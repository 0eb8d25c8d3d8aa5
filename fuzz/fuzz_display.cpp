// The display-file reader on arbitrary files, in both modes, with and without graphics.
#include "fuzz_common.h"
#include "zorvane/console/display_file.h"
#include "zorvane/console/output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testing_support::FakeDevice device;
    testing_support::reset_door_state();
    zorvane::output.graphics_mode = size > 0 && (data[0] & 1);
    zorvane::output.line_count = -30000;  // non-stop: no More prompts to answer
    const std::string path = fuzzing::write_input(data, size, "SCREEN");
    try {
        zorvane::display_file(path, size > 1 && (data[1] & 1) ? 2 : 1);
    } catch (const testing_support::ProgramExit&) {
    }
    fuzzing::close_leaked_files();
    return 0;
}
