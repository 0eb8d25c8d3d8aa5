// The file-security list, asked about one file. Input: one byte, the caller's security
// level; the file's name up to the first line feed; then the list. The caller answers a
// password prompt with SECRET.
#include <algorithm>
#include <string_view>

#include "fuzz_common.h"
#include "zorvane/console/file_security.h"
#include "zorvane/lifecycle/host_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    return fuzzing::run_door_code([&](testing_support::FakeDevice& device) {
        fuzzing::remote_caller();
        using namespace zorvane;
        const std::uint8_t* rest = data + 1;
        const std::uint8_t* end = data + size;
        const std::uint8_t* newline = std::find(rest, end, '\n');
        const std::string_view file(reinterpret_cast<const char*>(rest),
                                    static_cast<std::size_t>(newline - rest));
        const std::uint8_t* list = newline == end ? end : newline + 1;
        const std::string list_path =
            fuzzing::write_input(list, static_cast<std::size_t>(end - list), "FSEC");
        host.security_level = data[0];
        device.caller_types("SECRET\r");
        file_access_allowed(file, list_path);
    });
}
