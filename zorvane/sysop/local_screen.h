// The sysop's local screen and keyboard.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane {

struct LocalScreenState {
    bool direct_screen_writes = true;
    std::uint8_t main_window_rows = 23;
    std::uint8_t attribute = 0x07;
    // window (1-based screen columns and rows) and the cursor within it (1-based)
    int window_left = 1, window_top = 1, window_right = 80, window_bottom = 25;
    int cursor_x = 1, cursor_y = 1;
    int saved_x = 1, saved_y = 1;
    // the escape sequence being read from the text written (kept from one write to the next)
    bool escape_active = false;
    bool escape_skip = false;  // the character right after the Escape is not looked at
    std::uint8_t parameters[10] = {};
    int parameter_count = 0;
    std::uint8_t number = 0;
    bool digits_seen = false;
    std::uint8_t foreground = 7, background = 0;
    // keys read from the console and not yet taken
    std::uint8_t keys[64] = {};
    int keys_count = 0, keys_taken = 0;
    bool write_failed = false;  // the console refused a write: nothing more is written to it
    // a text whose line end follows at once: both reach the console in one write
    char held[512] = {};
    std::size_t held_count = 0;
};
extern LocalScreenState local_screen;

void local_screen_init();
// Writes to the screen channel (ANSI sequences interpreted).
void screen_write(std::string_view text);
// screen_write of a text that a line end follows at once (the next screen_write sends both).
void screen_write_held(std::string_view text);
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
