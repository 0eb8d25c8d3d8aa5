// Placeholder: replaced when this module is built.
#include "zorvane/lifecycle/host_files.h"

#include "zorvane/platform/device.h"

namespace zorvane {

HostState host;

void load_pcboard_sys() {}
void save_pcboard_sys() {}
void blank_pcboard_sys() {}
void read_user_slot([[maybe_unused]] std::uint16_t n, [[maybe_unused]] UserRecord& record) {}
void write_user_slot([[maybe_unused]] std::uint16_t n, [[maybe_unused]] const UserRecord& record) {}
void load_user_record() {}
void save_user_record() {}
void load_board_setup() {}
void build_work_names() {}
void filter_input_char([[maybe_unused]] std::uint8_t& c) {}

}  // namespace zorvane
