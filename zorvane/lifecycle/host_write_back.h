// What goes back to a host at the end of a call in drop-file mode: the net minutes won or lost,
// each host's way. The text and byte rewrites are pure functions; `host_write_back` writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// MODUSER.DAT: lines 1 to 8 empty (no change), line 9 the net minutes as a signed number.
std::string moduser_dat(int net_minutes);
// DOOR.SYS with line 42 (the minute bank) raised or lowered by the net minutes, never below
// 0 nor past the largest bank the reader takes; every other line as it was. Nothing when the
// reader finds no minute bank on line 42.
std::optional<std::string> door_sys_with_bank(std::string_view door_sys, int net_minutes);
// LASTUSxx.BBS minutes left (u16 at offset 110) after the net minutes, within 0..65535.
std::uint16_t lastus_minutes(std::uint16_t before, int net_minutes);
inline constexpr std::int64_t lastus_minutes_offset = 110;

// The files of the host that host_write_back replaces through a temporary beside them.
std::vector<std::string> host_replaced_files();
// Before the caller is let in: the files the mode writes back at the end can be written (a
// read-only node directory is found now, not after the game). Fatal, naming the file and the
// system's reason, when one cannot.
void check_host_write_back_possible();
// Writes the call back the way the mode's host reads it (see host_link.h).
void host_write_back();

}  // namespace zorvane
