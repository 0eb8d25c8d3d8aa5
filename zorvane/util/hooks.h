// The few calls that reach from a lower layer (util, screen, files) up into the door. The lower
// layer calls through the hook; the door installs what it does once at start-up
// (install_door_hooks), the serial driver the line service when it opens the line. A hook not
// installed does nothing.
#pragma once

#include "zorvane/util/code_location.h"

namespace zorvane {

struct FileFailure;

struct Hooks {
    // Waits call it to serve the caller's line while they block (it stands in for the serial
    // interrupt). It must take what the line reports ready, or waits on the line spin.
    void (*line_service)() = nullptr;
    // A file operation failed in a way that is a run-time error of the door (the log write
    // that could not be completed): the door's fatal path, which ends the run.
    void (*file_runtime_error)(int code, const FileFailure& failure, CodeLocation where) = nullptr;
    // The sysop's terminal went away.
    void (*console_lost)() = nullptr;
    // The screen took a new height: the status area is drawn again at its bottom.
    void (*status_redraw)() = nullptr;
};
extern Hooks hooks;

}  // namespace zorvane
