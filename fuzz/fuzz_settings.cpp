// The game's settings reader on arbitrary files (run-time error 106 is a fine answer).
#include "fuzz_common.h"
#include "game/settings.h"
#include "zorvane/lifecycle/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::run_door_code([&](testing_support::FakeDevice&) {
        zorvane::run.config_file_name = fuzzing::write_input(data, size, "settings.cfg");
        kairon::read_game_settings();
    });
}
