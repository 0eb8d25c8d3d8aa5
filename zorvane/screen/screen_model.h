// The local screen as cells: 80 columns of characters with PC attributes, a window that
// receives text, scrolls and is cleared, and a cursor. Knows nothing of escape sequences, and
// nothing of the attribute for new text: the caller passes it with each change.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zorvane/platform/screen_image.h"

namespace zorvane {

using ScreenCell = platform::ScreenCell;

class ScreenModel {
public:
    static constexpr int columns = platform::ScreenImage::columns;
    static constexpr int most_rows = 255;

    // Constant: a screen that is a global is made at build time, and its cells' pages are
    // touched only once something is written there (never in a run without a console).
    explicit constexpr ScreenModel(int rows = 25)
        : rows_(std::clamp(rows, 3, most_rows)), bottom_(rows_) {
        for (int r = 0; r < most_rows; ++r) row_at_[r] = static_cast<std::uint8_t>(r);
    }

    int rows() const { return rows_; }
    // A new height (3 to most_rows); the window becomes the whole screen.
    void resize(int rows);
    // A new height with the content moved up `shift` rows first (the rows moved out at the top
    // are lost) and the cursor with it; rows that come new are blank. The window becomes the
    // whole screen.
    void reshape(int rows, int shift);

    // Window, 1-based and inclusive; ignored unless it lies within the screen.
    bool set_window(int left, int top, int right, int bottom);
    int window_left() const { return left_; }
    int window_top() const { return top_; }
    int window_right() const { return right_; }
    int window_bottom() const { return bottom_; }

    // Cursor relative to the window (1-based). A target outside the window is ignored.
    void goto_xy(int column, int row);
    int where_x() const { return cx_ - left_ + 1; }
    int where_y() const { return cy_ - top_ + 1; }
    // Absolute cursor position on the screen (1-based).
    int cursor_column() const { return cx_; }
    int cursor_row() const { return cy_; }

    // Writes text at the cursor in `attribute`: CR, LF, BS and BEL act; other bytes are shown.
    void write(std::string_view text, std::uint8_t attribute);
    // The two steps of write: bytes none of which acts, shown at the cursor; one byte that acts.
    void write_shown(const char* bytes, std::size_t count, std::uint8_t attribute) {
        if (cells_kept_)
            store_shown(bytes, count, attribute);
        else
            advance(count);
    }
    void write_control(std::uint8_t b, std::uint8_t attribute);
    // CR, LF, BS and BEL act; every other byte is shown.
    static bool acts(std::uint8_t b) {
        constexpr unsigned acting = 1u << 7 | 1u << 8 | 1u << '\n' | 1u << '\r';
        return b <= '\r' && ((acting >> b) & 1u) != 0;  // most bytes: one comparison
    }
    void clear_window(std::uint8_t attribute);
    void clear_to_line_end(std::uint8_t attribute);

    // Off: only the cursor and the window are kept (no terminal shows the cells); the cells
    // are left as they were. On again, they show text written from then on.
    void keep_cells(bool on) { cells_kept_ = on; }
    bool cells_kept() const { return cells_kept_; }

    const ScreenCell& cell(int column, int row) const { return row_cells(row)[column - 1]; }
    // The cells of the screen's rows, and where each row lies among them (see ScreenImage).
    const ScreenCell* cells() const { return cells_; }
    const std::uint8_t* row_map() const { return row_at_; }
    int bells = 0;  // bells written so far

private:
    static std::size_t shown_run_end(std::string_view text, std::size_t i);
    // Without cells only the cursor moves: `count` shown bytes advance it, wrapping at the
    // window's right edge as the cells do.
    void advance(std::size_t count) {
        const long over = (cx_ - left_) + static_cast<long>(count);
        if (over <= right_ - left_) {  // most runs stay on their row
            cx_ = left_ + static_cast<int>(over);
            return;
        }
        wrap(over);
    }
    void wrap(long over);
    void store_shown(const char* bytes, std::size_t count, std::uint8_t attribute);
    void line_feed(std::uint8_t attribute);
    void scroll_window(std::uint8_t attribute);
    void fill(int row, int from, int to, std::uint8_t attribute);
    ScreenCell* row_cells(int row) { return cells_ + row_at_[row - 1] * columns; }
    const ScreenCell* row_cells(int row) const { return cells_ + row_at_[row - 1] * columns; }
    // The rows in order from the top, the map back to the identity.
    void straighten();

    int rows_;
    // In place: the console may keep pointing here. A scroll of whole rows moves no cells:
    // the row that leaves at the top comes back, blank, as the new bottom row in row_at_.
    ScreenCell cells_[columns * most_rows];
    std::uint8_t row_at_[most_rows];  // screen row - 1 -> its row among the cells
    int left_ = 1, top_ = 1, right_ = columns, bottom_;
    int cx_ = 1, cy_ = 1;
    bool cells_kept_ = true;
};

}  // namespace zorvane
