// Puts every module of the door back to its start state, for tests that run door code
// in-process one after another.
#pragma once

#include <functional>

namespace testing_support {

void reset_door_state();

// Runs door code that is to end the program: the exit code, or -1 when the code came back.
// After the end the door's process would be gone; the fatal path is left as it was before, so
// that a test can go on to its next case in the same state.
int exit_code_of(const std::function<void()>& door_code);

}  // namespace testing_support
