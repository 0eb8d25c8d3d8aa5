// Sysop function keys and the status area: the two rows below the main window that show who
// is on and in what state, and the keys that act on the call from the local keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zorvane/util/text.h"

namespace zorvane {

// Status fields: short texts that the program on the door fills for the sysop (the door
// knows nothing of what they mean). The normal status mode shows them on its second row, the
// first field leftmost, ending one blank before the function letter (column 66); what does not
// fit between the switches and there is cut. An empty field shows nothing.
inline constexpr int status_field_count = 2;
inline constexpr std::size_t status_field_width = 12;

struct SysopState {
    std::uint8_t last_status_mode = 0;  // the mode of the last drawing
    std::uint16_t area_page_start = 0;  // the first conference shown in mode 2
    Text<status_field_width> status_fields[status_field_count];
};
extern SysopState sysop;

// The door layer's short version text, shown on the help lines.
inline constexpr std::string_view short_version = "3.3";

// Status modes.
inline constexpr int status_normal = 0, status_help = 1, status_areas = 2, status_details = 3;

void sysop_key(std::uint8_t scan_code);
// Sets status field 0..status_field_count-1 (cut to status_field_width characters). A text
// that differs from the field's is drawn at once when the status rows show the normal mode;
// any other mode shows it when the normal rows come back.
void set_status_field(int field, std::string_view text);
void show_status(int mode);
void open_status_area();
void close_status_area();
void sysop_shell();
// Alt-I, a toggle: asks on the local console only for a file whose characters then come as
// local keys; closes it when one is open.
void input_from_file();
void auto_lockout();

}  // namespace zorvane
