// The sysop's local screen and keyboard.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane {

struct LocalScreenState {
    bool direct_screen_writes = true;
    std::uint8_t main_window_rows = 23;
    std::uint8_t attribute = 0x07;
};
extern LocalScreenState local_screen;

void local_screen_init();
// Writes to the screen channel (ANSI sequences interpreted).
void screen_write(std::string_view text);
bool local_key_pressed();
std::uint8_t local_read_key();
void set_window(int left, int top, int right, int bottom);
void full_window();
void main_window(int rows);
void goto_xy(int column, int row);
void hide_cursor();
int where_x();
int where_y();
void clear_window();
void clear_to_line_end();
void colours_normal();
void colours_status();
void colours_status_blink();
void save_attribute();
void restore_attribute();

}  // namespace zorvane
