// Sysop function keys and the status area.
#pragma once

#include <cstdint>

namespace zorvane {

void sysop_key(std::uint8_t scan_code);
void show_status(int mode);
void open_status_area();
void close_status_area();

}  // namespace zorvane
