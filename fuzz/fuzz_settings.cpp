// The game's settings reader on arbitrary files.
#include "fuzz_common.h"
#include "game/settings.h"
#include "zorvane/lifecycle/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testing_support::FakeDevice device;
    testing_support::reset_door_state();
    zorvane::run.config_file_name = fuzzing::write_input(data, size, "settings.cfg");
    try {
        kairon::read_game_settings();
    } catch (const testing_support::ProgramExit&) {  // run-time error 106 is a fine answer
    }
    fuzzing::close_leaked_files();
    return 0;
}
