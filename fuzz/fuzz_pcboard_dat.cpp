// PCBOARD.DAT, the board's configuration, read as at the start of a call.
#include "fuzz_common.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::run_door_code([&](testing_support::FakeDevice&) {
        using namespace zorvane;
        fuzzing::write_input(data, size, "PCBOARD.DAT");
        run.system_dir = fuzzing::ScratchDir::path();
        load_board_setup();
        build_work_names();
    });
}
