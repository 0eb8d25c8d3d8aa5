// How the door treats signals for the run: keyboard signals ignored, SIGHUP and SIGTERM taken
// as the caller gone for good, SIGPIPE ignored (a write error on the line is carrier loss),
// SIGXFSZ ignored (a write past the file-size limit is a write error, EFBIG),
// SIGWINCH a wake-up for the console to read its new window size.
// The handler only sets a flag and writes a byte to a pipe that every wait watches.
#pragma once

#include <csignal>

namespace zorvane::platform {

struct SignalState {
    int wake_read = -1;   // watched by the wait
    int wake_write = -1;  // written by the handler
    bool installed = false;
};
extern SignalState signals;

// SIGHUP or SIGTERM has arrived (sticky).
bool hangup_received();
// The read end of the wake pipe, -1 before install_signal_rules.
int signal_wake_fd();
// Empties the wake pipe after a wait saw it readable.
void drain_signal_wake();
// Dispositions back to the defaults, for a child about to run another program.
void default_signal_dispositions();

}  // namespace zorvane::platform
