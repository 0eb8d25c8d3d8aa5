// hostsim run and show: the door started as a host starts it, and what came back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/hostsim/board.h"

namespace hostsim {

// How the caller's Enter reaches the door: as typed (CR), or as a host that filters the line
// passes a telnet client's Enter on (Synchronet's socket and standard I/O): CR LF or CR NUL.
enum class EnterForm { host_default, cr, cr_lf, cr_nul };

struct RunOptions {
    bool local = false;          // LOCAL run on this terminal; else a remote caller on a pty
    std::optional<int> user;     // log this user on afresh before the run
    std::string door;            // the door program; default: kairon beside hostsim
    std::string console;         // the door's local console (a tty); default headless
    int hangup_delay_ms = 1000;  // scripted caller: quiet time after the input before hang-up
    // Default: CR LF for a drop-file call (the hosts of today), CR for the PCBoard way.
    EnterForm enter = EnterForm::host_default;
    std::vector<std::string> door_args;  // further door parameters, before LOCAL
    BoardOptions logon;                  // for a new logon: graphics, speed, time allowed, ...
};

// Runs the door once; returns hostsim's exit code (the door's own, or 2 on a set-up error).
int run_door(const std::string& dir, const RunOptions& options);
// Prints PCBOARD.SYS and user n (0: the caller of PCBOARD.SYS, else user 1).
int show_board(const std::string& dir, int user);

}  // namespace hostsim
