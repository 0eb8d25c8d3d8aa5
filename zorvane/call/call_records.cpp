// The call's records that the console and the door above it share. Each is put back to its
// start state with the others in lifecycle/door_state.cpp.
#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/call/run_record.h"
#include "zorvane/util/door_record.h"

namespace zorvane {

DOOR_RECORD HostState host;
DOOR_RECORD RunState run;
DOOR_RECORD CallRules call_rules;

}  // namespace zorvane
