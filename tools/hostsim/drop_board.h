// hostsim as one of today's hosts: the drop files for the caller where each host puts them
// (Synchronet: DOOR32.SYS, 52-line DOOR.SYS or a 144-byte PCBOARD.SYS with USERS.SYS in the
// board's NODE directory; Maximus: door32.sys or a 31-line Door.Sys in tmp/node<task>/, its
// user record in node/<task>/lastus.bbs and a HOST.CFG naming it; ENiGMA: door32.sys in
// drop/node<N>/ with handle -1 and its board's name), and what the door wrote back the
// host's way.
#pragma once

#include <optional>
#include <string>

#include "tools/hostsim/board.h"

namespace hostsim {

inline constexpr const char* node_dir_name = "NODE";
inline constexpr int socket_handle = 3;  // the descriptor the door gets in socket mode

struct DropBoard {
    std::string kind;       // door32, doorsys52, doorsys31, maximus32, pcboard144, enigma
    std::string node_dir;   // where the drop file is
    std::string drop_file;  // what the door is given (the file, or NODE for pcboard144)
    std::string lastus;     // Maximus's user record (its node directory); empty: none
    bool socket = false;    // DOOR32.SYS socket mode
};

bool valid_drop_kind(const std::string& kind);
// Writes the drop files for user n into DIR/NODE.
bool write_drop_board(const std::string& dir, const BoardOptions& o,
                      const zorvane::UserRecord& user, int n);
// The drop board of DIR, when `make --dropfile` made one.
std::optional<DropBoard> find_drop_board(const std::string& dir);
// DOOR32.SYS with the socket handle on line 2.
bool set_socket_handle(const DropBoard& b, int fd);

struct DropSnapshot {
    std::string drop_bytes, users_sys, lastus;
    std::optional<std::string> moduser;
};
DropSnapshot drop_snapshot(const DropBoard& b);
// MODUSER.DAT is removed before the door runs, as a host that reads it does.
void remove_moduser_dat(const DropBoard& b);
void report_drop(const DropBoard& b, const DropSnapshot& before, const DropSnapshot& after);

}  // namespace hostsim
