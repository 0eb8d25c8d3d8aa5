/*
 * Resets the door between tests and turns a thrown ProgramExit into a plain exit code.
 */
#include "support/door_state.h"

#include "game/games.h"
#include "support/fake_device.h"
#include "zorvane/lifecycle/fatal.h"

namespace testing_support {

void reset_door_state() { kairon::reset_game_state(FakeDevice::scripted_entropy); }

int exit_code_of(const std::function<void()>& door_code) {
    // Taken before the run; put back only on a ProgramExit.
    const zorvane::FatalState before = zorvane::fatal;
    try {
        door_code();
    } catch (const ProgramExit& e) {
        zorvane::fatal = before;
        return e.code;
    }
    return -1;
}

}  // namespace testing_support
