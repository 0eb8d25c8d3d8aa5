// Start-up and shut-down: command line, module initialisation, door_startup, door_shutdown,
// signal rules and the run-time error exit.
#pragma once

#include <string>
#include <string_view>

#include "zorvane/call/run_record.h"

namespace zorvane {

// The door's own command-line forms, for the usage text: `program` is the name the program
// was started as. Each line ends with "\n".
std::string door_usage(std::string_view program);

// Module initialisation, in its order, from the command line.
void module_initialisation(int argc, char** argv);
void door_startup();
// Hands the caller back to the host and ends the program with the exit code.
[[noreturn]] void door_shutdown(int exit_code = 0);
void install_handlers();
// Installs what the lower layers call upward (util/hooks.h); install_handlers does it too.
void install_door_hooks();
// The line driver's view of the call (comm/line_rules.h); part of install_door_hooks.
void install_line_rules();
// What the console, the sysop's side and the host text reader reach above them
// (call/call_rules.h); part of install_door_hooks.
void install_call_rules();
void read_driver_type();
// door_startup's first steps, which `kairon check` also runs alone: the caller's state from
// the host's files (LOCAL defaults, a drop file or the PCBoard way), and the test that what
// is written back at the end can be written.
void load_caller_state();
void check_write_back();
void load_local_defaults();
// The last command-line parameter is exactly "LOCAL" (upper case only).
bool local_run_requested();
struct FileFailure;

// Ends a run-time error on the fatal path: "Runtime error: N PC=SSSS:OOOO".
[[noreturn]] void runtime_error_exit(int code, unsigned segment, unsigned offset);
// The same for a failed file operation, naming the file and the reason:
// "Runtime error: N PC=SSSS:OOOO on NAME (reason)".
[[noreturn]] void runtime_error_exit(int code, unsigned segment, unsigned offset,
                                     const FileFailure& failure);

}  // namespace zorvane
