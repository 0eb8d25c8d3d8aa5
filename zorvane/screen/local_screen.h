// The sysop's local screen and keyboard. The screen is the door's own cell buffer (80 columns,
// PC attributes, a window and a cursor), written through the ANSI interpreter; the console
// device draws it when the door waits. Without a terminal to show it on only the cursor and
// the window are kept (the line editor and chat read the cursor), not the cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zorvane/screen/ansi_interpreter.h"
#include "zorvane/screen/screen_model.h"

namespace zorvane {

namespace platform {
class Console;
}

struct LocalScreenState {
    bool direct_screen_writes = true;
    std::uint8_t main_window_rows = 23;
    std::uint8_t attribute = 0x07;        // the screen attribute: the colour of new text
    std::uint8_t saved_attribute = 0x07;  // kept by save_attribute, for "@XFF"
    ScreenModel screen{25};
    AnsiInterpreter ansi;
    bool cursor_hidden = false;
    // keys read from the console and not yet taken
    std::uint8_t keys[64] = {};
    int keys_count = 0, keys_taken = 0;
    bool console_seen = false;  // a console was there (its loss ends a LOCAL run)
    bool write_failed = false;  // the console failed: the door goes on headless
    // The console that said none will be there for the rest of the run: not asked again.
    const platform::Console* absent_console = nullptr;
    // a text whose line end follows at once: both reach the console together
    char held[512] = {};
    std::size_t held_count = 0;
    unsigned size_changes_seen = 0;  // the console's window size changes followed so far
};
extern LocalScreenState local_screen;

void local_screen_init();
// Writes to the screen channel (ANSI sequences interpreted).
void screen_write(std::string_view text);
// screen_write of `count` whole lines of shown bytes and colour sequences, each ending in
// CR LF (a display file's): without a console only what they leave is worked out.
void screen_write_lines(std::string_view text, int count);
// screen_write of a text that a line end follows at once (the next screen_write sends both).
void screen_write_held(std::string_view text);
// Writes text on the screen itself at the cursor, in the screen attribute: no escape
// sequences, and not part of the screen channel's text (the status area).
void screen_put(std::string_view text);
// A console shows the screen and gives keys (it is there and has not failed).
bool local_console();
bool local_key_pressed();
// Follows a change of the console's window size: the screen takes the terminal's height, the
// status rows move to its bottom, and the main window keeps the cursor's line in view. Runs
// where the local keyboard is looked at.
void follow_console_size();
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
std::uint8_t saved_attribute();

}  // namespace zorvane
