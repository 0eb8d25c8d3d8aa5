// The sysop's local screen and keyboard. Every change lands in the cell buffer at once and is
// handed to the console device, which draws it lazily (or, with PCB "/BIO" or OVCRT, shows
// the text written in sequence). A console that fails or vanishes leaves the door headless;
// keys come from the console already decoded into the PC's keys.
#include "zorvane/screen/local_screen.h"

#include <algorithm>
#include <string>

#include "zorvane/platform/device.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/door_record.h"
#include "zorvane/util/hooks.h"

namespace zorvane {

DOOR_RECORD LocalScreenState local_screen;

namespace {

constexpr int screen_columns = ScreenModel::columns;
constexpr std::int64_t key_look_ms = 1000;

LocalScreenState& ls() { return local_screen; }

platform::ScreenImage image() {
    const ScreenModel& s = ls().screen;
    platform::ScreenImage i;
    i.cells = s.cells();
    i.row_map = s.row_map();
    i.rows = s.rows();
    i.cursor_column = s.cursor_column();
    i.cursor_row = s.cursor_row();
    i.cursor_visible = !ls().cursor_hidden;
    i.bells = s.bells;
    i.direct = ls().direct_screen_writes;
    return i;
}

// The sysop's terminal went away. A LOCAL run has no other keyboard: it ends as a call
// does whose caller has gone.
void console_lost() {
    if (ls().console_seen && hooks.console_lost) hooks.console_lost();
    ls().console_seen = false;
}

bool console_absent() { return ls().absent_console == &platform::console(); }

bool console_usable() {
    if (ls().write_failed || console_absent()) return false;
    platform::Console& c = platform::console();
    if (c.present()) {
        ls().console_seen = true;
        return true;
    }
    console_lost();
    if (c.absent_for_good()) ls().absent_console = &c;
    return false;
}

// Hands the screen and the text just written to the console.
void show(std::string_view written) {
    if (!console_usable()) return;
    if (platform::console().show(image(), written)) return;
    ls().write_failed = true;
    console_lost();
}

// The held text goes with the text after it, in one piece where it fits.
void show_with_held(std::string_view written) {
    auto& s = ls();
    if (s.held_count == 0) {
        show(written);
        return;
    }
    const bool fits = s.held_count + written.size() <= sizeof s.held;
    if (fits) {
        written.copy(s.held + s.held_count, written.size());
        s.held_count += written.size();
    }
    show(std::string_view(s.held, s.held_count));
    s.held_count = 0;
    if (!fits) show(written);
}

// The rows the main window gets on a terminal of `rows` rows (two are the status area's).
std::uint8_t main_rows_for(int rows) {
    return static_cast<std::uint8_t>(std::clamp(rows, 3, ScreenModel::most_rows) - 2);
}

// The screen becomes `rows` high. The status rows are blanked (they are drawn again at the new
// bottom); when the main window gets smaller, its text moves up as far as needed to keep the
// cursor's line.
void resize_screen(int rows) {
    auto& s = ls();
    const int old_main = s.main_window_rows;
    const std::uint8_t new_main = main_rows_for(rows);
    const int x = s.screen.where_x();
    const int cursor_row = std::min(s.screen.cursor_row(), old_main);
    s.screen.set_window(1, old_main + 1, screen_columns, s.screen.rows());
    s.screen.clear_window(0x07);
    s.screen.reshape(new_main + 2, std::max(0, cursor_row - new_main));
    s.main_window_rows = new_main;
    s.screen.set_window(1, 1, screen_columns, new_main);
    s.screen.goto_xy(x, std::min(cursor_row, static_cast<int>(new_main)));
}

bool fill_keys() {
    auto& s = ls();
    if (console_absent()) return s.keys_taken < s.keys_count;  // no size, no new keys
    follow_console_size();
    if (s.keys_taken < s.keys_count) return true;
    s.keys_taken = s.keys_count = 0;
    if (!console_usable()) return false;
    auto& console = platform::console();
    const int n = console.read_keys(s.keys, static_cast<int>(sizeof s.keys));
    s.keys_count = n > 0 ? n : 0;
    if (s.keys_count == 0 && !console.present()) console_lost();
    return s.keys_count > 0;
}

// Without a console the cells are not kept: only the cursor, which the line editor and chat
// read, follows the text.
bool cells_shown() {
    const bool shown = console_usable();
    ls().screen.keep_cells(shown);
    return shown;
}

}  // namespace

void local_screen_init() {
    auto& s = ls();
    const std::string pcb = platform::env_value("PCB");
    s.direct_screen_writes =
        pcb.find("/BIO") == std::string::npos && platform::env_value("OVCRT").empty();
    s.ansi.take_colours_from(s.attribute);
    auto& console = platform::console();
    if (s.direct_screen_writes && console.present())
        s.main_window_rows = main_rows_for(console.rows());
    s.screen.resize(s.main_window_rows + 2);
    s.size_changes_seen = console.size_changes();
    full_window();
}

void follow_console_size() {
    auto& s = ls();
    auto& console = platform::console();
    const unsigned changes = console.size_changes();
    if (changes == s.size_changes_seen) return;
    s.size_changes_seen = changes;
    if (!s.direct_screen_writes || !console_usable()) return;
    const int rows = std::clamp(console.rows(), 3, ScreenModel::most_rows);
    if (rows != s.screen.rows()) {
        resize_screen(rows);
        if (hooks.status_redraw) hooks.status_redraw();
    }
    show({});  // drawn whole at the terminal's new size
}

void screen_write(std::string_view text) {
    if (text.empty()) return;
    const bool shown = cells_shown();
    ls().ansi.feed(ls().screen, ls().attribute, text);
    ls().cursor_hidden = false;
    if (shown)
        show_with_held(text);
    else
        ls().held_count = 0;
}

void screen_write_lines(std::string_view text, int count) {
    if (text.empty()) return;
    auto& s = ls();
    const bool shown = cells_shown();
    if (shown && !s.direct_screen_writes) {  // the console shows the text itself
        screen_write(text);
        return;
    }
    s.ansi.follow_lines(s.screen, s.attribute, text, count);
    s.cursor_hidden = false;
    if (shown)
        show_with_held(text);
    else
        s.held_count = 0;
}

void screen_write_held(std::string_view text) {
    auto& s = ls();
    if (!cells_shown()) {
        s.ansi.feed(s.screen, s.attribute, text);
        s.cursor_hidden = false;
        return;
    }
    if (text.size() > sizeof s.held) {
        screen_write(text);
        return;
    }
    if (s.held_count + text.size() > sizeof s.held) {
        show(std::string_view(s.held, s.held_count));
        s.held_count = 0;
    }
    s.ansi.feed(s.screen, s.attribute, text);
    s.cursor_hidden = false;
    text.copy(s.held + s.held_count, text.size());
    s.held_count += text.size();
}

void screen_put(std::string_view text) {
    cells_shown();
    ls().screen.write(text, ls().attribute);
    ls().cursor_hidden = false;
    show({});
}

bool local_console() { return console_usable(); }

bool local_key_pressed() { return fill_keys(); }

// Waits for a key (serving the line meanwhile); 0 without a console.
std::uint8_t local_read_key() {
    while (!fill_keys()) {
        if (!console_usable()) return 0;
        wait_until(platform::clock().monotonic_ms() + key_look_ms,
                   {.line_input = false, .line_output = false, .console_input = true});
    }
    return ls().keys[ls().keys_taken++];
}

void set_window(int left, int top, int right, int bottom) {
    if (ls().screen.set_window(left, top, right, bottom)) show({});
}

void full_window() { set_window(1, 1, screen_columns, ls().main_window_rows + 2); }

void main_window(int rows) { set_window(1, 1, screen_columns, rows); }

void goto_xy(int column, int row) {
    ls().screen.goto_xy(column, row);
    ls().cursor_hidden = false;
    show({});
}

// The PC puts its cursor on the row below the screen; here it is simply not shown.
void hide_cursor() {
    ls().cursor_hidden = true;
    show({});
}

int where_x() { return ls().screen.where_x(); }

int where_y() { return ls().screen.where_y(); }

void clear_window() {
    cells_shown();
    ls().screen.clear_window(ls().attribute);
    show({});
}

void clear_to_line_end() {
    cells_shown();
    ls().screen.clear_to_line_end(ls().attribute);
    show({});
}

void colours_normal() { ls().attribute = 0x0F; }

void colours_status() { ls().attribute = 0x70; }

void colours_status_blink() { ls().attribute = 0xF0; }

void save_attribute() { ls().saved_attribute = ls().attribute; }

void restore_attribute() { ls().attribute = ls().saved_attribute; }

std::uint8_t saved_attribute() { return ls().saved_attribute; }

}  // namespace zorvane
