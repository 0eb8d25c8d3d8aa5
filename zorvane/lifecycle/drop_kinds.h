// The drop-file kinds of today's hosts as one table: what each file is called (and whether its
// name carries the node), how the door finds it, which reader takes the caller from it, how the
// caller's line is chosen, and what goes back to the host at the end (checked at start-up,
// written at shut-down). Everything that tells the kinds apart reads this table: adding a kind
// is one row and one reader.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/lifecycle/drop_files.h"

namespace zorvane {

// How the door finds a kind's file.
enum class DropFound {
    by_name,           // named on the command line, or found by its name in the directory given
    host_pcboard_sys,  // only in a directory: a PCBOARD.SYS longer than 128 bytes without
                       // PCBOARD.DAT beside it (any other PCBOARD.SYS is the PCBoard way)
};

// Where the caller's line is.
enum class DropLine {
    socket_handle,  // the file's socket handle, where it really is a socket and no terminal
                    // stands between; otherwise as `standard`
    standard,       // COMDEV, else standard input and output
};

// What goes back to the host at the end of the call; the same file is checked at start-up.
enum class DropWriteBack {
    none,           // the host reads nothing back
    moduser_dat,    // MODUSER.DAT beside the drop file: the net minutes on line 9
    door_sys_bank,  // the drop file itself, line 42 (the minute bank), when the file has one
    pcboard_sys,    // PCBOARD.SYS as the PCBoard way writes it, the host's bytes past 128 kept
};

struct DropKind {
    // The file's name, matched in any case. '#' stands for the node's character: 1-9, then
    // 0 for node 10, then letters (see drop_name_node).
    const char* name;
    DropFound found;
    // Takes the caller from the file's bytes. nullptr: PCBOARD.SYS, loaded with USERS.SYS by
    // the host-file loader.
    DropFileRead (*read)(std::string_view bytes);
    DropLine line;
    DropWriteBack write_back;
    // Maximus: its user record (lastus<task in hex>.bbs, else lastus.bbs) beside the drop
    // file gets the minutes left at offset 110.
    bool maximus_record;
};

// The kinds in the order a directory is searched for them.
std::span<const DropKind> drop_kinds();

// The node a file name carries under a kind's name: 0 when the name matches and carries none,
// nothing when it does not match. The node's character: 1-9; 0 is node 10; a letter in the
// case of the name's other letters counts on from 10 in hexadecimal (Synchronet: DORINFOA.DEF,
// dorinfoa.def), a letter in the other case from 11 (ENiGMA: DORINFOa.DEF is node 11).
std::optional<int> drop_name_node(std::string_view kind_name, std::string_view file_name);
// The kind a file named on the command line is, and the node its name carries.
const DropKind* drop_kind_named(std::string_view file_name, int* node = nullptr);
// The names to look for in a directory, in order (every node character for a '#').
std::vector<std::string> drop_names_to_try(const DropKind& k);
// The kinds' names for a message: "PCBOARD.SYS, DOOR32.SYS or DOOR.SYS".
std::string drop_kind_names();

}  // namespace zorvane
