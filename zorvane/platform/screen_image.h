// The local screen as the door hands it to the console: 80 columns of cells, each a code
// page 437 character and a PC text attribute, and the cursor.
#pragma once

#include <cstdint>

namespace zorvane::platform {

struct ScreenCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;  // foreground bits 0..3 (3 bright), background 4..6, blink 7
    friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

struct ScreenImage {
    static constexpr int columns = 80;
    const ScreenCell* cells = nullptr;  // rows * columns, a row's cells side by side
    // Where screen row r (1-based) lies among the cells: row_map[r - 1]; none: in order.
    const std::uint8_t* row_map = nullptr;
    const ScreenCell* row(int r) const {
        return cells + (row_map ? row_map[r - 1] : r - 1) * columns;
    }
    int rows = 25;
    int cursor_column = 1, cursor_row = 1;  // 1-based, on the whole screen
    bool cursor_visible = true;
    int bells = 0;       // bells written so far (the console rings the new ones)
    bool direct = true;  // false: the console shows the text written, in sequence
};

}  // namespace zorvane::platform
