// The run's record: how the door was started and where the call stands. Start-up fills it
// (startup.h).
#pragma once

#include <string>
#include <vector>

#include "zorvane/util/saved_text.h"
#include "zorvane/util/text.h"

namespace zorvane {

// The mode letters of run.mode_letter. A third command-line parameter gives its first
// character as the mode (any character is kept; only these change what the door does); the
// door sets "K" in a LOCAL run and the game sets "G" when the caller says goodbye.
// "-", the default: the time limit, the disconnect warnings and the carrier-loss line apply.
inline constexpr char mode_caller = '-';
// "N": the time limit and the carrier-loss line, no disconnect warnings.
inline constexpr char mode_n = 'N';
// "R": none of them (like any other letter), but $DOOR.BAT goes as in "-" and "N".
inline constexpr char mode_r = 'R';
// "K", a LOCAL run: the time never runs out, the More prompt shows no time.
inline constexpr char mode_local = 'K';
// "G", the caller said goodbye: the caller log says "Off Automatically".
inline constexpr char mode_goodbye = 'G';
// In these modes a caller that PCBOARD.SYS does not name makes the door delete $DOOR.BAT.
inline constexpr char door_batch_modes[] = {mode_caller, mode_n, mode_r, '\0'};

struct RunState {
    std::vector<std::string> params;  // command-line parameters after the program name
    std::string started_as;           // the program's name as it was started (argv[0])
    PathText config_file_name;
    PathText system_dir;
    char mode_letter = mode_caller;
    bool mode_second_g = false;
    bool local_mode = false;
    bool logoff_pending = false;
    Text<20> program_name;
    Text<37> kit_version;
    PathText start_directory;
    PathText start_directory_display;  // the copy for display files and "$PLAY$"
    bool driver_uses_bios = true;
    bool driver_bios_plain = true;
    PathText door_batch_path;
    PathText pcboard_sys_path;
    PathText shell_command;
    SavedText caller_log_name;
    bool shutting_down = false;  // door_shutdown or the fatal path has begun
};
extern RunState run;

}  // namespace zorvane
