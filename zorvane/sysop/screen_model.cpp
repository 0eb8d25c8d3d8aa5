/*
 * Applies written text to a grid of cells stored row after row. Each byte shown is stored at the
 * cursor with the current attribute; a line feed or a wrap at the right edge then moves the cursor
 * down or, on the window's last row, scrolls the window. The cursor is held in screen coordinates
 * and translated on the way in and out. Cell indexes are not checked, so the code relies on the
 * window and cursor staying within the screen.
 */
#include "zorvane/sysop/screen_model.h"

#include <algorithm>

namespace zorvane {

ScreenModel::ScreenModel(int rows) : rows_(rows), cells_(columns * rows), bottom_(rows) {}

void ScreenModel::resize(int rows) {
    if (rows < 3 || rows == rows_) return;
    std::vector<ScreenCell> cells(columns * rows);
    const int keep = std::min(rows, rows_);
    // The width is fixed, so the rows kept are one unbroken run from the start: going from 25 to
    // 50 rows copies 2000 cells, and going back drops the lower 25.
    std::copy(cells_.begin(), cells_.begin() + keep * columns, cells.begin());
    cells_.swap(cells);
    rows_ = rows;
    left_ = 1, top_ = 1, right_ = columns, bottom_ = rows;
    cx_ = std::min(cx_, columns);
    cy_ = std::min(cy_, rows);
    dirty = true;
}

bool ScreenModel::set_window(int left, int top, int right, int bottom) {
    if (left > right || top > bottom || left < 1 || top < 1 || right > columns || bottom > rows_)
        return false;
    left_ = left, top_ = top, right_ = right, bottom_ = bottom;
    cx_ = left, cy_ = top;
    return true;
}

void ScreenModel::goto_xy(int column, int row) {
    column = std::max(column, 1);
    row = std::max(row, 1);
    // Both numbers start at 1, hence the minus one: column 5 of a window starting at column 11 is
    // screen column 15.
    const int x = left_ + column - 1;
    const int y = top_ + row - 1;
    if (x > right_ || y > bottom_) return;
    cx_ = x, cy_ = y;
}

// Rows move up from the top down, so each is copied before it is overwritten. Cells beside the
// window stay untouched.
void ScreenModel::scroll_window() {
    for (int row = top_; row < bottom_; ++row)
        std::copy_n(cells_.begin() + row * columns + (left_ - 1), right_ - left_ + 1,
                    cells_.begin() + (row - 1) * columns + (left_ - 1));
    std::fill_n(cells_.begin() + (bottom_ - 1) * columns + (left_ - 1), right_ - left_ + 1,
                ScreenCell{' ', attribute});
}

void ScreenModel::line_feed() {
    if (cy_ < bottom_)
        ++cy_;
    else
        scroll_window();
}

void ScreenModel::write(std::string_view text) {
    if (text.empty()) return;
    dirty = true;
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (b) {
            case '\r': cx_ = left_; break;
            case '\n': line_feed(); break;
            // Only moves the cursor; the character there stays until it is overwritten.
            case 8: if (cx_ > left_) --cx_; break;
            case 7: ++bells; break;
            default:
                cells_[(cy_ - 1) * columns + (cx_ - 1)] = {b, attribute};
                if (++cx_ > right_) {  // wrap at the window's right edge, as the PC does
                    cx_ = left_;
                    line_feed();
                }
        }
    }
}

void ScreenModel::clear_window() {
    for (int row = top_; row <= bottom_; ++row)
        std::fill_n(cells_.begin() + (row - 1) * columns + (left_ - 1), right_ - left_ + 1,
                    ScreenCell{' ', attribute});
    cx_ = left_, cy_ = top_;
    dirty = true;
}

// Clears up to and including the window's right edge and leaves the cursor in place.
void ScreenModel::clear_to_line_end() {
    std::fill(cells_.begin() + (cy_ - 1) * columns + (cx_ - 1),
              cells_.begin() + (cy_ - 1) * columns + right_, ScreenCell{' ', attribute});
    dirty = true;
}

}  // namespace zorvane
