// Puts every module of the door back to its start state, for tests that run door code
// in-process one after another.
#pragma once

namespace testing_support {

void reset_door_state();

}  // namespace testing_support
