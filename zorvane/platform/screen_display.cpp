/*
 * Turns a cell image of the screen into terminal bytes, and plain written text into UTF-8 with
 * colours. A ScreenDisplay takes its control strings from one of the two DrawingStrings makers and
 * remembers the cells, attribute and cursor the terminal should now have. render() compares the
 * image with that memory, and go_to, put_cell and set_attribute append bytes and update the memory
 * together. The bytes returned must therefore reach the terminal in order; after a loss,
 * invalidate() makes the next render() start afresh. SequentialText shares none of this state and
 * only filters a stream.
 */
#include "zorvane/platform/screen_display.h"

#include <algorithm>

#include "zorvane/platform/code_page.h"
#include "zorvane/platform/terminfo.h"

namespace zorvane::platform {

namespace {

constexpr char escape = 27;
// PC colour number to ANSI colour number.
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// A short gap of unchanged cells is cheaper to write again than to jump over.
constexpr int longest_gap = 4;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string or_default(std::string s, const char* ansi) { return s.empty() ? ansi : s; }

}  // namespace

DrawingStrings ansi_drawing() {
    DrawingStrings s;
    s.clear = "\x1b[H\x1b[2J";
    s.reset = "\x1b[m";
    s.bold = "\x1b[1m";
    s.blink = "\x1b[5m";
    s.hide_cursor = "\x1b[?25l";
    s.show_cursor = "\x1b[?25h";
    s.bell = "\a";
    // %i adds one to both parameters, so this takes 0-based positions as cup does: 2 and 4 give
    // "\x1b[3;5H".
    s.move = "\x1b[%i%p1%d;%p2%dH";
    s.foreground = "\x1b[3%p1%dm";
    s.background = "\x1b[4%p1%dm";
    return s;
}

DrawingStrings terminal_drawing() {
    const DrawingStrings a = ansi_drawing();
    DrawingStrings s;
    s.clear = or_default(terminfo_string("clear"), a.clear.c_str());
    s.reset = or_default(terminfo_string("sgr0"), a.reset.c_str());
    s.bold = or_default(terminfo_string("bold"), a.bold.c_str());
    s.blink = or_default(terminfo_string("blink"), a.blink.c_str());
    s.hide_cursor = or_default(terminfo_string("civis"), a.hide_cursor.c_str());
    s.show_cursor = or_default(terminfo_string("cnorm"), a.show_cursor.c_str());
    s.bell = or_default(terminfo_string("bel"), a.bell.c_str());
    s.move = or_default(terminfo_string("cup"), a.move.c_str());
    std::string setaf = terminfo_string("setaf"), setab = terminfo_string("setab");
    // The two colour strings are taken as a pair, so a terminal that gives only one gets both ANSI
    // forms and keeps the default of 8 colours.
    if (!setaf.empty() && !setab.empty()) {
        s.foreground = setaf;
        s.background = setab;
        s.colours = std::max(8, terminfo_number("colors"));
    } else {
        s.foreground = a.foreground;
        s.background = a.background;
    }
    // A terminal type known to wrap at once must not have its bottom right cell written.
    s.late_wrap = terminfo_string("cup").empty() || !terminfo_flag("am") || terminfo_flag("xenl");
    return s;
}

ScreenDisplay::ScreenDisplay(DrawingStrings strings) : s_(std::move(strings)) {
    for (int b = 0; b < 256; ++b)
        append_utf8(glyph_text_[b], cp437_glyph(static_cast<std::uint8_t>(b)));
}

// The colour sequence of an attribute, made on first use (it is never empty: it begins with
// the reset).
const std::string& ScreenDisplay::attribute_text(std::uint8_t attr) {
    // The reset comes first because it clears bold, blink and colours left by the previous
    // attribute. Attribute 0x1F with 8 colours gives reset, bold, foreground 7 and background 4
    // (PC blue 1 is ANSI 4). With 16 colours or more, bold is left out and the foreground is 15.
    std::string& t = attribute_text_[attr];
    if (!t.empty()) return t;
    const int fg = attr & 0x07;
    const bool bright = (attr & 0x08) != 0;
    t = s_.reset;
    if (bright && s_.colours < 16) t += s_.bold;
    if (attr & 0x80) t += s_.blink;
    t += terminfo_apply(s_.foreground, ansi_colour[fg] + (bright && s_.colours >= 16 ? 8 : 0));
    t += terminfo_apply(s_.background, ansi_colour[(attr >> 4) & 0x07]);
    return t;
}

std::string ScreenDisplay::move_text(int row, int column) const {
    return terminfo_apply(s_.move, row - 1, column - 1);
}

void ScreenDisplay::set_attribute(std::string& out, std::uint8_t attr) {
    if (attribute_ == attr) return;
    out += attribute_text(attr);
    attribute_ = attr;
}

void ScreenDisplay::put_cell(std::string& out, int row, int column, const ScreenCell& cell) {
    set_attribute(out, cell.attr);
    out += glyph_text_[cell.ch];
    // drawn_ keeps a stride of 80 cells even when the terminal is narrower, so the index does not
    // depend on columns_.
    drawn_[(row - 1) * ScreenImage::columns + (column - 1)] = cell;
    // In the terminal's last column the cursor waits to wrap: where it is next is unsure.
    if (column < term_columns_) {
        cursor_row_ = row;
        cursor_column_ = column + 1;
    } else {
        cursor_row_ = cursor_column_ = 0;
    }
}

void ScreenDisplay::go_to(std::string& out, const ScreenImage& image, int row, int column) {
    if (cursor_row_ == row && cursor_column_ == column) return;
    // With the cursor at column 10 and the target at 13, cells 10 to 12 are written again from the
    // image, which leaves the cursor on 13. An unknown cursor (row 0) matches no row and always
    // takes the move below.
    if (cursor_row_ == row && cursor_column_ < column && column - cursor_column_ <= longest_gap) {
        for (int c = cursor_column_; c < column; ++c) put_cell(out, row, c, image.row(row)[c - 1]);
        return;
    }
    out += move_text(row, column);
    cursor_row_ = row;
    cursor_column_ = column;
}

// render() must set rows_ before this call, since drawn_ is sized from it.
void ScreenDisplay::start_repaint(std::string& out) {
    out += s_.reset;
    out += s_.clear;
    attribute_ = -1;
    cursor_row_ = cursor_column_ = 1;
    drawn_.assign(static_cast<std::size_t>(rows_) * ScreenImage::columns, ScreenCell{});
}

std::string ScreenDisplay::render(const ScreenImage& image, int term_rows, int term_columns) {
    std::string out;
    if (!image.cells || image.rows <= 0) return out;
    const int t_rows = term_rows > 0 ? term_rows : image.rows;
    const int t_columns = term_columns > 0 ? term_columns : ScreenImage::columns;
    // A terminal smaller than the image shows its top left part: 25 rows on a 24-row terminal draw
    // rows 1 to 24.
    const int rows = std::min(image.rows, t_rows);
    const int columns = std::min(ScreenImage::columns, t_columns);
    const bool full = !valid_ || rows != rows_ || columns != columns_ || t_rows != term_rows_ ||
                      t_columns != term_columns_;
    if (full) {
        rows_ = rows, columns_ = columns, term_rows_ = t_rows, term_columns_ = t_columns;
        start_repaint(out);
        valid_ = true;
    }
    for (int row = 1; row <= rows; ++row) {
        const ScreenCell* line = image.row(row);
        const ScreenCell* shown = drawn_.data() + (row - 1) * ScreenImage::columns;
        for (int column = 1; column <= columns; ++column) {
            // A full repaint writes blank cells too, without consulting the default cells just put
            // in drawn_.
            if (!full && line[column - 1] == shown[column - 1]) continue;
            if (row == term_rows_ && column == term_columns_ && !s_.late_wrap) continue;
            go_to(out, image, row, column);
            put_cell(out, row, column, line[column - 1]);
        }
    }
    const int show = image.cursor_visible ? 1 : 0;
    if (image.cursor_visible) {
        // The cursor may lie outside the part drawn, so it is held at the nearest edge: row 25
        // becomes 24 when 24 rows are drawn.
        const int row = std::clamp(image.cursor_row, 1, rows);
        const int column = std::clamp(image.cursor_column, 1, columns);
        if (cursor_row_ != row || cursor_column_ != column) {
            out += move_text(row, column);
            cursor_row_ = row;
            cursor_column_ = column;
        }
    }
    if (show != cursor_shown_) {
        out += show ? s_.show_cursor : s_.hide_cursor;
        cursor_shown_ = show;
    }
    if (image.bells > bells_) out += s_.bell;  // several bells since the last drawing ring once
    // Stored even when the count has gone down, so that after a restart from 0 the next bell
    // rings.
    bells_ = image.bells;
    return out;
}

// Forgetting the attribute makes the next cell drawn send its colours again after this reset. The
// cells stay remembered, so a caller that lets others write to the terminal must also call
// invalidate().
std::string ScreenDisplay::finish() {
    attribute_ = -1;
    cursor_shown_ = 1;
    return s_.reset + s_.show_cursor;
}

// The state outlives the call, so "\x1b[1;3" followed by "1m" still yields the whole colour
// sequence, while "\x1b[2J" yields nothing.
std::string SequentialText::convert(std::string_view written) {
    std::string out;
    out.reserve(written.size());
    for (char c : written) {
        switch (state_) {
            case State::text:
                if (c == escape) {
                    state_ = State::after_escape;
                } else if (c == '\r' || c == '\n' || c == '\b' || c == '\a') {
                    out += c;
                } else {
                    append_utf8(out, cp437_glyph(static_cast<std::uint8_t>(c)));
                }
                break;
            case State::after_escape:  // the character after the Escape is not looked at
                parameters_.clear();
                state_ = State::sequence;
                break;
            case State::sequence:
                if ((c >= '0' && c <= '9') || c == ';') {
                    // The cap keeps a sequence that never ends from growing the buffer; further
                    // digits are dropped.
                    if (parameters_.size() < 64) parameters_ += c;
                } else if (is_letter(c)) {
                    // Any letter ends the sequence. Other characters inside it, such as '?', are
                    // swallowed without ending it.
                    if (c == 'm') out += "\x1b[" + parameters_ + "m";  // colours only
                    state_ = State::text;
                }
                break;
        }
    }
    return out;
}

}  // namespace zorvane::platform
