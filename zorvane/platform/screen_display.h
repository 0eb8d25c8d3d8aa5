// Drawing the local screen on the sysop's terminal. The door's cell buffer is the screen; this
// is its "video adapter": it turns the difference between what the terminal shows and the cell
// buffer into terminal bytes (cursor moves, colours, UTF-8 glyphs). It does no I/O itself: the
// device writes what it returns, when the door waits and at most about 50 times a second.
//
// A diffing renderer over terminfo strings rather than curses' own screen management: curses
// writes through a blocking stdio stream and its own timing, while the console is
// non-blocking, must never hold up the door when the sysop's terminal stalls, and is written
// only through ConsoleTerminal::write.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/platform/screen_image.h"

namespace zorvane::platform {

// The terminal strings the renderer uses.
struct DrawingStrings {
    std::string clear;  // home the cursor and clear the screen
    std::string reset;  // normal colours and no attributes
    std::string bold, blink;
    std::string hide_cursor, show_cursor;
    std::string bell;
    std::string move;  // cursor address, terminfo form (%p1 row, %p2 column, 0-based)
    std::string foreground, background;  // terminfo forms of setaf and setab
    int colours = 8;        // 16 or more: bright foregrounds as colours 8..15, else bold
    bool late_wrap = true;  // the last column can be written without scrolling at once
};

// The common ANSI forms (no terminfo).
DrawingStrings ansi_drawing();
// The terminfo strings of the terminal type in TERM, ANSI forms where it gives none.
DrawingStrings terminal_drawing();

class ScreenDisplay {
public:
    explicit ScreenDisplay(DrawingStrings strings = ansi_drawing());

    // The bytes that bring a terminal of term_rows by term_columns (0: unknown, taken as the
    // image's size) from what it shows to `image`. Empty when nothing changed.
    std::string render(const ScreenImage& image, int term_rows = 0, int term_columns = 0);
    // The terminal's content is unknown (a shell ran, output was lost): repaint all next time.
    void invalidate() { valid_ = false; }
    // Leaves the terminal to others: normal colours, the cursor shown.
    std::string finish();

private:
    void start_repaint(std::string& out);
    void put_cell(std::string& out, int row, int column, const ScreenCell& cell);
    void go_to(std::string& out, const ScreenImage& image, int row, int column);
    void set_attribute(std::string& out, std::uint8_t attr);
    const std::string& attribute_text(std::uint8_t attr);
    std::string move_text(int row, int column) const;

    DrawingStrings s_;
    std::array<std::string, 256> attribute_text_;  // the colour sequence of each attribute used
    std::array<std::string, 256> glyph_text_;      // the UTF-8 glyph of each byte
    std::vector<ScreenCell> drawn_;                // what the terminal shows
    bool valid_ = false;
    int rows_ = 0, columns_ = 0;              // the area drawn
    int term_rows_ = 0, term_columns_ = 0;    // the terminal's size
    int cursor_row_ = 0, cursor_column_ = 0;  // the terminal's cursor; 0: unknown
    int attribute_ = -1;                      // the terminal's attribute; -1: unknown
    int cursor_shown_ = -1;                   // -1 unknown
    int bells_ = 0;
};

// The local screen as plain sequential text (PCB "/BIO" or OVCRT): the text written, with its
// colour sequences, glyphs in UTF-8; cursor moves and clears are left out. Keeps a sequence
// split between two writes.
class SequentialText {
public:
    std::string convert(std::string_view written);

private:
    enum class State { text, after_escape, sequence };
    State state_ = State::text;
    std::string parameters_;
};

}  // namespace zorvane::platform
