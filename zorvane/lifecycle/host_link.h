// How the door is linked to its host for this run: the PCBoard way (PCBOARD.SYS, PCBOARD.DAT
// and the user file), or one of today's hosts' drop files. In drop-file mode the caller's
// state is built into the same records the PCBoard way fills, so every other part of the door
// works unchanged; only what goes back to the host differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorvane/lifecycle/drop_files.h"
#include "zorvane/lifecycle/drop_kinds.h"
#include "zorvane/lifecycle/host_files.h"

namespace zorvane {

struct HostLink {
    // The drop-file kind of this run; nullptr: the PCBoard way (PCBOARD.SYS with PCBOARD.DAT
    // and the user file).
    const DropKind* kind = nullptr;
    std::string drop_file;   // the drop file's Linux path (drop-file modes)
    std::string drop_dir;    // its directory: where read-back files go
    std::string drop_bytes;  // the drop file as the host wrote it
    std::optional<DropCaller> caller;
    std::string door_dir;  // the directory of the settings file
    // PCBOARD.SYS past byte 128, written back as it was read.
    std::string pcboard_sys_tail;
    PcboardSysForm pcboard_sys_form = PcboardSysForm::classic;
    PcboardSys pcboard_sys_as_read;
    std::string line;  // what the caller's line is (a COMDEV value), for messages
    // Maximus's user record that takes the minutes back: the one HOST.CFG names
    // (lastus_file), else the one beside the drop file where the kind has one; empty: none.
    std::string lastus_path;
    bool lastus_named = false;  // HOST.CFG named it: it must be there
    bool write_back = true;     // HOST.CFG write_back: false, the host reads nothing back
};
extern HostLink host_link;

// The door's directory: where the settings file `config_file` lies (the current directory for
// NONE), as an absolute Linux path. HOST.CFG, KAIRON.INI and the names they give are taken
// from there.
std::string door_directory_of(std::string_view config_file);
// HOST.CFG in host_link.door_dir; the defaults where there is none. One that cannot be read or
// holds a wrong line is fatal, naming the file and the line.
HostDefaults read_host_defaults();

// True in the modes where a drop file (or a host's PCBOARD.SYS alone) gives the caller.
bool drop_file_mode();
// The goodbye command can end the call: the PCBoard way (the host reads the logoff back from
// PCBOARD.SYS), a LOCAL run, or a line the door can hang up itself. Under a drop-file host
// that hands over a pty or pipe, only the host can end the call.
bool door_can_end_call();
// Decides the mode from the second parameter and, outside the PCBoard way, loads the caller,
// the board defaults (HOST.CFG) and the driver type, and chooses the line. False: the PCBoard
// way, nothing loaded. A bad drop file is fatal, naming the file and the line.
bool load_host_caller();
// After com_init: a caller's line the host named but that cannot be opened (a port nobody
// listens on, a tty that is not there) is fatal, naming it.
// A fatal error before the line was chosen: the line the host hands over (standard input and
// output, COMDEV, or the socket of DOOR32.SYS) becomes the caller's, so that the caller can be
// told. Nothing in the PCBoard way or a LOCAL run.
void choose_line_for_notice();
void check_host_line();
// A LOCAL run given a drop file: the board defaults of HOST.CFG and a user record for the
// sysop in place of PCBOARD.DAT and the user file. False: the PCBoard way, nothing loaded.
bool load_host_board_for_local();
// The part of PCBOARD.SYS past its 128 bytes, kept to be written back unchanged. `length` is
// the file's length as its first read found it: a file of no more than 128 bytes has no tail
// and is not read again.
void keep_pcboard_sys_tail(std::int64_t length);

}  // namespace zorvane
