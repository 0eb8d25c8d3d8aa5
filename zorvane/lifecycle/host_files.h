// The host's interface files: PCBOARD.SYS, the user file and PCBOARD.DAT.
#pragma once

#include <cstdint>

#include "zorvane/call/host_records.h"

namespace zorvane {

// A caller is logged on in PCBOARD.SYS: the name starts with a printable character and the
// user number is neither "  " nor "-1".
bool caller_valid(const PcboardSys& sys);

// The trace file's name on this board: CAPFILE, else DEBUG<node>.OUT on a multi-node board,
// else DEBUG.OUT.
PathText trace_name();

void load_pcboard_sys();
void save_pcboard_sys();
void blank_pcboard_sys();
void read_user_slot(std::uint16_t n, UserRecord& record);
void write_user_slot(std::uint16_t n, const UserRecord& record);
void load_user_record();
void save_user_record();
// The files written back at the end can be written now: PCBOARD.SYS can be replaced (its
// directory takes a new file) unless `local`, and the user file opens for writing. If not,
// the fatal path names the file and the system's reason, before the caller is let in.
void check_write_back_possible(bool local);
void load_board_setup();
// PCBOARD.DAT line `line` names no file (it is missing or blank): fatal, naming the line, with
// the code of the open that could not be tried.
[[noreturn]] void setup_names_no_file(int line, std::uint16_t code);
void build_work_names();

}  // namespace zorvane
