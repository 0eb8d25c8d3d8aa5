// Sysop function keys and the status area: the two rows below the main window that show who
// is on and in what state, and the keys that act on the call from the local keyboard.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane {

struct SysopState {
    std::uint8_t last_status_mode = 0;  // the mode of the last drawing
    std::uint16_t area_page_start = 0;  // the first conference shown in mode 2
};
extern SysopState sysop;

// The door layer's short version text, shown on the help lines.
inline constexpr std::string_view short_version = "3.3";

// Status modes.
inline constexpr int status_normal = 0, status_help = 1, status_areas = 2, status_details = 3;

void sysop_key(std::uint8_t scan_code);
void show_status(int mode);
void open_status_area();
void close_status_area();
void sysop_shell();
// Alt-I, a toggle: asks on the local console only for a file whose characters then come as
// local keys; closes it when one is open.
void input_from_file();
void auto_lockout();

}  // namespace zorvane
