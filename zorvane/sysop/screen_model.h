// The local screen as cells: 80 columns of characters with PC attributes, a window that
// receives text, scrolls and is cleared, and a cursor. Knows nothing of escape sequences.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvane {

struct ScreenCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
};

class ScreenModel {
public:
    static constexpr int columns = 80;

    explicit ScreenModel(int rows = 25);

    int rows() const { return rows_; }
    void resize(int rows);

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

    std::uint8_t attribute = 0x07;

    // Writes text at the cursor: CR, LF, BS and BEL act; other bytes are shown.
    void write(std::string_view text);
    void clear_window();
    void clear_to_line_end();

    const ScreenCell& cell(int column, int row) const {
        return cells_[(row - 1) * columns + (column - 1)];
    }
    // Every change sets the dirty flag; the display clears it when it has drawn.
    bool dirty = true;
    int bells = 0;  // bells written since the display last took them

private:
    void line_feed();
    void scroll_window();

    int rows_;
    std::vector<ScreenCell> cells_;
    int left_ = 1, top_ = 1, right_ = columns, bottom_;
    int cx_ = 1, cy_ = 1;
};

}  // namespace zorvane
