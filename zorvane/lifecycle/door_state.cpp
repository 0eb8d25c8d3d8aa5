/*
 * Gives the globals of the door's modules fresh values by assignment, so that a run in the same
 * process finds nothing left by the run before. The platform layer has no record here to assign
 * and is cleared through its own two calls instead.
 */
#include "zorvane/lifecycle/door_state.h"

#include "zorvane/call/readbas.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/comm/wire.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/guards.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/platform/device.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/sysop/chat.h"
#include "zorvane/sysop/sysop_keys.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/hooks.h"

namespace zorvane {

void reset_door_state() {
    platform::set_line_name("");
    platform::forget_resolved_directories();
    hooks = {};
    // Has to follow the clearing of `hooks` above: the other way round, the hooks just installed
    // would be wiped again.
    install_door_hooks();
    clock_state = {};
    local_screen = {};
    file_layer = {};
    fatal = {};
    run = {};
    host = {};
    host_link = {};
    readbas = {};
    caller_log = {};
    time_state = {};
    guards = {};
    output = {};
    macros = {};
    paging = {};
    keys = {};
    com = {};
    wire = {};
    sysop = {};
    chat = {};
}

}  // namespace zorvane
