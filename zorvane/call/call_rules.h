// What the console, the sysop's side and the host text reader take from the door above them.
// The console (output path, macros, paging, display files, key input, file security) includes
// nothing of sysop or lifecycle, and the sysop's side nothing of lifecycle: the caller log, the
// error log and the fatal path, the caller's time, the guards and, for the console, the sysop's
// keys, status rows and chat are reached through these. The door installs them with its hooks
// (install_door_hooks, lifecycle/call_rules.cpp); one not installed does nothing and answers 0,
// false or an empty name.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvane/util/text.h"

namespace zorvane {

struct CallRules {
    // --- the caller log, the printer, the error log and the fatal path ---
    // A caller log line, also shown to the caller when `show` (caller_log.h: log_line).
    void (*log_line)(std::string_view text, bool show) = [](std::string_view, bool) {};
    // The printer's copy of what goes to the caller.
    void (*print_text)(std::string_view text) = [](std::string_view) {};
    // An error entry, with its heading, in the error log; the run goes on.
    void (*record_error)(std::string_view message) = [](std::string_view) {};
    // The fatal path for a file that cannot be opened (fatal.h: cant_open_error), and for a
    // PCBOARD.DAT line that names no file (host_files.h: setup_names_no_file). Neither returns
    // when installed.
    void (*cant_open_error)(std::uint16_t code) = [](std::uint16_t) {};
    void (*setup_names_no_file)(int line, std::uint16_t code) = [](int, std::uint16_t) {};
    // The board's trace file name (host_files.h: trace_name).
    PathText (*trace_name)() = [] { return PathText(); };
    // --- the caller's time (time_limits.h) ---
    std::uint16_t (*minutes_used)() = [] { return std::uint16_t{0}; };
    std::int16_t (*minutes_left)() = [] { return std::int16_t{0}; };
    void (*adjust_time)(std::int32_t seconds) = [](std::int32_t) {};
    std::uint16_t (*download_k_left)() = [] { return std::uint16_t{0}; };
    void (*show_time_prompt)(bool long_form) = [](bool) {};
    // --- the guards that end a call (guards.h); their carrier and keyboard checks and the
    // time-limit check are the line's (comm/line_rules.h) ---
    void (*disconnect_warning)() = [] {};
    // --- the sysop's keys, status rows and chat (sysop_keys.h, chat.h) ---
    void (*sysop_key)(std::uint8_t scan_code) = [](std::uint8_t) {};
    void (*show_status)(int mode) = [](int) {};
    bool (*sysop_chat_active)() = [] { return false; };
    void (*sysop_chat)() = [] {};
    void (*check_node_chat)() = [] {};
};
extern CallRules call_rules;

}  // namespace zorvane
