// Macro expansion of arbitrary texts.
#include "fuzz_common.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"

// Expands the input as one text for a remote caller; its first byte both picks graphics mode by
// bit 0 and stays in the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::run_door_code([&](testing_support::FakeDevice&) {
        fuzzing::remote_caller();
        zorvane::output.graphics_mode = size > 0 && (data[0] & 1);
        zorvane::Text<255> text(std::string_view(reinterpret_cast<const char*>(data), size));
        zorvane::expand_macros(text);
    });
}
