// The sysop's local screen and keyboard. Text goes to the console as it is written (the
// terminal shows the colours itself); the screen keeps the cursor, the window and the text
// attribute by reading the same bytes, ANSI sequences included, so that where_x, where_y and
// the saved attribute agree with what the sysop sees.
#include "zorvane/sysop/local_screen.h"

#include <string>

#include "zorvane/console/output.h"
#include "zorvane/files/fatal.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/device.h"
#include "zorvane/util/clock.h"

namespace zorvane {

LocalScreenState local_screen;

namespace {

constexpr int screen_columns = 80;
// The longest a single wait in local_read_key lasts, so a console that goes away is noticed within
// about a second.
constexpr std::int64_t key_look_ms = 1000;

// ANSI colour number (30..37, 40..47 minus the tens) to PC colour number.
constexpr std::uint8_t ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

LocalScreenState& ls() { return local_screen; }
int window_width() { return ls().window_right - ls().window_left + 1; }
int window_height() { return ls().window_bottom - ls().window_top + 1; }
// The main window plus the two status rows below it: 23 + 2 = 25 by default.
int screen_rows() { return ls().main_window_rows + 2; }

void line_feed() {
    if (ls().cursor_y < window_height()) ++ls().cursor_y;  // at the bottom the window scrolls
}

// The wrap happens as soon as the last column is filled, not when the next character arrives: in
// an 80-column window a character at column 80 leaves the cursor at column 1 of the next row.
void printable() {
    if (++ls().cursor_x > window_width()) {
        ls().cursor_x = 1;
        line_feed();
    }
}

// Parameters start at 1, so a move without a number goes one step and a bare H goes to the top
// left corner.
void begin_sequence() {
    auto& s = ls();
    for (auto& p : s.parameters) p = 1;
    s.parameter_count = 0;
    s.number = 0;
    s.digits_seen = false;
    s.escape_active = true;
    s.escape_skip = true;
}

// Writes without a bounds check, so callers must first see that parameter_count is below 10.
void store_number() {
    auto& s = ls();
    ++s.parameter_count;
    s.parameters[s.parameter_count - 1] = s.number;
    s.digits_seen = false;
}

// Bold and blink come from the attribute itself, while the base colours come from foreground and
// background, so whatever the sequence does not name carries over. For 1;33;44 the foreground
// becomes 6 and the background 1, giving 6 + 16 + 8 = 0x1E.
void set_colour() {
    auto& s = ls();
    bool bold = (s.attribute & 0x08) != 0;
    bool blink = (s.attribute & 0x80) != 0;
    for (int i = 0; i < s.parameter_count; ++i) {
        const int v = s.parameters[i];
        if (v == 0) {
            s.foreground = 7;
            s.background = 0;
            bold = false;
            blink = false;
        } else if (v == 1) {
            bold = true;
        } else if (v == 5) {
            blink = true;
        } else if (v >= 30 && v <= 37) {
            s.foreground = ansi_to_pc[v - 30];
        } else if (v >= 40 && v <= 47) {
            s.background = ansi_to_pc[v - 40];
        }
    }
    s.attribute = static_cast<std::uint8_t>(s.foreground + 16 * s.background + (bold ? 0x08 : 0) +
                                            (blink ? 0x80 : 0));
}

void sequence_command(char letter) {
    auto& s = ls();
    const int p1 = s.parameters[0];
    const int p2 = s.parameters[1];
    switch (letter) {
        case 'A': goto_xy(s.cursor_x, s.cursor_y - p1); break;
        case 'B': goto_xy(s.cursor_x, s.cursor_y + p1); break;
        case 'C': goto_xy(s.cursor_x + p1, s.cursor_y); break;
        case 'D': goto_xy(s.cursor_x - p1, s.cursor_y); break;
        case 'H':
        // The row comes first in the sequence but second in goto_xy: 5;10H goes to column 10, row
        // 5.
        case 'f': goto_xy(p2, p1); break;
        case 'J': clear_window(); break;
        case 'm': set_colour(); break;
        case 's':
            s.saved_x = s.cursor_x;
            s.saved_y = s.cursor_y;
            break;
        // The saved position is relative to the window, so goto_xy ignores it if the window has
        // since become too small to hold it.
        case 'u': goto_xy(s.saved_x, s.saved_y); break;
        default: break;
    }
}

void sequence_char(char c) {
    auto& s = ls();
    if (s.escape_skip) {
        s.escape_skip = false;
        return;
    }
    if (c >= '0' && c <= '9') {
        // Only the low eight bits are kept, so 300 is read as 44.
        s.number = static_cast<std::uint8_t>(s.number * 10 + (c - '0'));
        s.digits_seen = true;
    } else if (c == ';') {
        // An empty parameter still takes its place and keeps the default: ;5H gives row 1, column
        // 5. From the tenth parameter on, further ones are dropped, which keeps the array from
        // being overrun.
        if (s.parameter_count < 10) {
            if (s.digits_seen)
                store_number();
            else
                ++s.parameter_count;
        }
        s.number = 0;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        // The last parameter has no semicolon after it, so it is stored when the letter ends the
        // sequence.
        if (s.parameter_count < 10 && s.digits_seen) store_number();
        s.escape_active = false;
        sequence_command(c);
    }
}

// Follows the bytes as the screen device acts on them.
void track(std::string_view text) {
    for (char c : text) {
        if (ls().escape_active) {
            sequence_char(c);
            continue;
        }
        switch (c) {
            case 27: begin_sequence(); break;
            case '\r': ls().cursor_x = 1; break;
            case '\n': line_feed(); break;
            case '\b':
                if (ls().cursor_x > 1) --ls().cursor_x;
                break;
            case 7: break;
            // Control characters not named above, such as a tab, also count as one column.
            default: printable(); break;
        }
    }
}

// Reads the console only once the earlier batch is used up. When it returns true, keys[keys_taken]
// holds a key not yet taken; a failed read counts as no keys, so the next call tries again.
bool fill_keys() {
    auto& s = ls();
    if (s.keys_taken < s.keys_count) return true;
    s.keys_taken = 0;
    s.keys_count = platform::device().console_read(s.keys, static_cast<int>(sizeof s.keys));
    if (s.keys_count < 0) s.keys_count = 0;
    return s.keys_count > 0;
}

void console_out(std::string_view text) {
    auto& d = platform::device();
    if (text.empty() || ls().write_failed || !d.console_present()) return;
    if (d.console_write(text.data(), text.size())) return;
    // Set before the error is raised, so that output written while the error is handled returns at
    // the top instead of failing again.
    ls().write_failed = true;
    if (!run.shutting_down) runtime_error(101);
}

}  // namespace

void local_screen_init() {
    const std::string pcb = platform::env_value("PCB");
    ls().direct_screen_writes =
        pcb.find("/BIO") == std::string::npos && platform::env_value("OVCRT").empty();
    // Seeds the base colours for set_colour, which does not take them from the attribute; the bold
    // and blink bits stay in the attribute alone.
    ls().foreground = ls().attribute & 0x07;
    ls().background = (ls().attribute >> 4) & 0x07;
    auto& d = platform::device();
    if (ls().direct_screen_writes && d.console_present()) {
        const int rows = d.console_rows();
        // The limits keep the result between 1 and 253, which fits the byte; otherwise the default
        // row count stays.
        if (rows >= 3 && rows <= 255) ls().main_window_rows = static_cast<std::uint8_t>(rows - 2);
    }
    // Must follow the row count, from which the full window's height is worked out.
    full_window();
}

void screen_write(std::string_view text) {
    if (text.empty()) return;
    track(text);
    auto& s = ls();
    // Held text and new text are joined if they fit in 512 bytes: 500 held and 2 new go out as one
    // write, while 500 and 20 go out as two, the held bytes first. Emptying text keeps joined
    // bytes from being written twice.
    if (s.held_count > 0 && s.held_count + text.size() <= sizeof s.held) {
        text.copy(s.held + s.held_count, text.size());
        s.held_count += text.size();
        text = {};
    }
    console_out(std::string_view(s.held, s.held_count));
    s.held_count = 0;
    console_out(text);
}

void screen_write_held(std::string_view text) {
    auto& s = ls();
    if (s.held_count + text.size() > sizeof s.held) {
        console_out(std::string_view(s.held, s.held_count));
        s.held_count = 0;
    }
    // Handed on before track is called, because screen_write tracks the text itself and the cursor
    // would otherwise move twice.
    if (text.size() > sizeof s.held) {
        screen_write(text);
        return;
    }
    // The cursor moves now, although the bytes reach the console later; where_x and where_y
    // already count held text.
    track(text);
    text.copy(s.held + s.held_count, text.size());
    s.held_count += text.size();
}

bool local_key_pressed() { return fill_keys(); }

// Waits for a key (serving the line meanwhile); 0 without a console.
std::uint8_t local_read_key() {
    auto& d = platform::device();
    while (!fill_keys()) {
        if (!d.console_present()) return 0;
        wait_until(d.monotonic_ms() + key_look_ms,
                   {.line_input = false, .line_output = false, .console_input = true});
    }
    return ls().keys[ls().keys_taken++];
}

// A window that does not fit leaves the old window and cursor as they were. An accepted one sends
// the cursor to its top left corner, so a caller that wants the old position must read it first
// and go back, as show_status does.
void set_window(int left, int top, int right, int bottom) {
    if (left > right || top > bottom || left < 1 || top < 1) return;
    if (right > screen_columns || bottom > screen_rows()) return;
    auto& s = ls();
    s.window_left = left;
    s.window_top = top;
    s.window_right = right;
    s.window_bottom = bottom;
    s.cursor_x = 1;
    s.cursor_y = 1;
}

void full_window() { set_window(1, 1, screen_columns, screen_rows()); }

void main_window(int rows) { set_window(1, 1, screen_columns, rows); }

// Targets too far left or up are pulled to 1, but one past the right or bottom edge cancels the
// whole move: from column 75 of 80, ten to the right stays at 75.
void goto_xy(int column, int row) {
    if (column < 1) column = 1;
    if (row < 1) row = 1;
    if (column > window_width() || row > window_height()) return;
    ls().cursor_x = column;
    ls().cursor_y = row;
}

void hide_cursor() {}

int where_x() { return ls().cursor_x; }

int where_y() { return ls().cursor_y; }

void clear_window() {
    ls().cursor_x = 1;
    ls().cursor_y = 1;
}

void clear_to_line_end() {}

// This and the two status colours change only the attribute. A later colour sequence still starts
// from the old foreground and background, but takes bold and blink from the value set here.
void colours_normal() { ls().attribute = 0x0F; }

void colours_status() { ls().attribute = 0x70; }

void colours_status_blink() { ls().attribute = 0xF0; }

// There is one slot, so a second save before the restore replaces the first.
void save_attribute() { output.saved_attribute = ls().attribute; }

void restore_attribute() { ls().attribute = static_cast<std::uint8_t>(output.saved_attribute & 0xFF); }

}  // namespace zorvane
