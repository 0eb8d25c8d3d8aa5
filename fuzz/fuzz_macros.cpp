// Macro expansion of arbitrary texts.
#include "fuzz_common.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testing_support::FakeDevice device;
    testing_support::reset_door_state();
    zorvane::output.graphics_mode = size > 0 && (data[0] & 1);
    zorvane::Text<255> text(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        zorvane::expand_macros(text);
    } catch (const testing_support::ProgramExit&) {
    }
    return 0;
}
