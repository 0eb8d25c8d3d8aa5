// Placeholder: replaced when this module is built.
#include "zorvane/sysop/local_screen.h"

#include "zorvane/platform/device.h"

namespace zorvane {

LocalScreenState local_screen;

void local_screen_init() {}
void screen_write([[maybe_unused]] std::string_view text) {}
bool local_key_pressed() { return {}; }
std::uint8_t local_read_key() { return {}; }
void set_window([[maybe_unused]] int left, [[maybe_unused]] int top, [[maybe_unused]] int right, [[maybe_unused]] int bottom) {}
void full_window() {}
void main_window([[maybe_unused]] int rows) {}
void goto_xy([[maybe_unused]] int column, [[maybe_unused]] int row) {}
void hide_cursor() {}
int where_x() { return {}; }
int where_y() { return {}; }
void clear_window() {}
void clear_to_line_end() {}
void colours_normal() {}
void colours_status() {}
void colours_status_blink() {}
void save_attribute() {}
void restore_attribute() {}

}  // namespace zorvane
