// What the line driver takes from the call above it. The caller's line is the lowest part of
// the door's call loop: it includes nothing of console, lifecycle or sysop, and reads the
// call's settings and state, and runs the checks that belong to a wait for the line (carrier,
// time limit, keyboard time-out), through these. The door installs them at start-up
// (install_door_hooks); one not installed stands for "no" and does nothing.
#pragma once

#include <string_view>

namespace zorvane {

struct LineRules {
    // --- the call's settings ---
    bool (*local_login)() = nullptr;  // a LOCAL run: there is no caller's line
    int (*port_number)() = nullptr;   // the port the host's files name (0: none)
    bool (*cts_ignored)() = nullptr;  // output goes whether or not the line's CTS is up
    bool (*seven_bit)() = nullptr;    // the caller's bytes carry a parity bit
    int (*keyboard_timeout_minutes)() = nullptr;
    bool (*uses_bios)() = nullptr;      // the settings' driver type wants the BIOS driver
    void (*bios_from_now)() = nullptr;  // after com_shutdown: the BIOS driver for the rest
    std::string_view (*off_hook_command)() = nullptr;
    bool (*speeds_differ)() = nullptr;  // the connect speed is not the port speed (a modem)
    // --- the call's state ---
    bool (*logoff_pending)() = nullptr;
    bool (*shutting_down)() = nullptr;
    bool (*output_flushed)() = nullptr;  // the sysop's Ctrl-K: what is left goes nowhere
    // --- what the driver runs above it (the console and the sysop's keys too) ---
    void (*carrier_check)() = [] {};
    void (*keyboard_expired)() = [] {};
    bool (*time_limit_reached)() = nullptr;
    void (*time_limit_check)() = [] {};
    void (*flush_output_state)() = nullptr;  // the output's side of a Ctrl-K flush
};
extern LineRules line_rules;

}  // namespace zorvane
