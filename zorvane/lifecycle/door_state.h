// The door's state is kept in one record per module, each owned by the module that defines
// it: platform (the caller's line name, the directories resolved), util (the clock, the
// upward hooks), screen (the local screen), files (the file layer) and the door's own
// modules. This is the one place that knows them all.
#pragma once

namespace zorvane {

// Puts every record of every layer back to its start state and installs the door's hooks:
// what a run starts from (tests that run door code in-process one after another use it).
void reset_door_state();

}  // namespace zorvane
