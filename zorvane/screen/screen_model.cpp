#include "zorvane/screen/screen_model.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "zorvane/util/byte_words.h"

namespace zorvane {

void ScreenModel::straighten() {
    bool identity = true;
    for (int r = 0; r < most_rows && identity; ++r) identity = row_at_[r] == r;
    if (identity) return;
    // Rare (a new height): no stack for it. Raw bytes, each written before it is read, keep it
    // zero-filled memory instead of 40 kB of the program's data.
    constexpr std::size_t row_bytes = sizeof(ScreenCell) * columns;
    static unsigned char ordered[row_bytes * most_rows];
    for (int r = 0; r < most_rows; ++r)
        std::memcpy(ordered + r * row_bytes, cells_ + row_at_[r] * columns, row_bytes);
    std::memcpy(cells_, ordered, sizeof ordered);
    for (int r = 0; r < most_rows; ++r) row_at_[r] = static_cast<std::uint8_t>(r);
}

void ScreenModel::resize(int rows) {
    rows = std::clamp(rows, 3, most_rows);
    straighten();
    if (rows > rows_) std::fill(cells_ + rows_ * columns, cells_ + rows * columns, ScreenCell{});
    rows_ = rows;
    left_ = 1, top_ = 1, right_ = columns, bottom_ = rows;
    cy_ = std::min(cy_, rows);
}

void ScreenModel::reshape(int rows, int shift) {
    shift = std::clamp(shift, 0, rows_);
    straighten();
    std::copy(cells_ + shift * columns, cells_ + rows_ * columns, cells_);
    rows = std::clamp(rows, 3, most_rows);
    const int kept = rows_ - shift;
    if (rows > kept) std::fill(cells_ + kept * columns, cells_ + rows * columns, ScreenCell{});
    rows_ = rows;
    left_ = 1, top_ = 1, right_ = columns, bottom_ = rows;
    cy_ = std::clamp(cy_ - shift, 1, rows);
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
    const int x = left_ + column - 1;
    const int y = top_ + row - 1;
    if (x > right_ || y > bottom_) return;
    cx_ = x, cy_ = y;
}

void ScreenModel::fill(int row, int from, int to, std::uint8_t attribute) {
    if (!cells_kept_ || to < from) return;
    // Eight blank cells a store.
    ScreenCell* const first = row_cells(row) + (from - 1);
    const std::size_t count = static_cast<std::size_t>(to - from + 1);
    const ScreenCell blank{' ', attribute};
    ScreenCell eight[8];
    std::fill_n(eight, 8, blank);
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) std::memcpy(static_cast<void*>(first + k), eight, sizeof eight);
    for (; k < count; ++k) first[k] = blank;
}

void ScreenModel::scroll_window(std::uint8_t attribute) {
    if (!cells_kept_) return;
    if (left_ == 1 && right_ == columns) {  // whole rows: the top row becomes the bottom one
        std::rotate(row_at_ + (top_ - 1), row_at_ + top_, row_at_ + bottom_);
    } else {
        for (int row = top_; row < bottom_; ++row)
            std::copy_n(row_cells(row + 1) + (left_ - 1), right_ - left_ + 1,
                        row_cells(row) + (left_ - 1));
    }
    fill(bottom_, left_, right_, attribute);
}

void ScreenModel::line_feed(std::uint8_t attribute) {
    if (cy_ < bottom_)
        ++cy_;
    else
        scroll_window(attribute);
}

namespace {

// True when one of the 8 bytes of `word` lies below 14, where the bytes that act are.
bool has_byte_below_14(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    return ((word - ones * 14) & ~word & highs) != 0;
}

// `count` cells from `cell` on take the bytes as characters, in `attribute`. On a little-endian
// machine four cells are made at once: the bytes spread to every other byte of a word, the
// attribute in the bytes between.
void store_cells(ScreenCell* cell, const char* bytes, std::size_t count, std::uint8_t attribute) {
    static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, attr) == 1);
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight cells at once: the bytes interleaved with the attribute in one vector.
        using Bytes = Bytes16;
        const Bytes attributes16 = Bytes{} + attribute;
        for (; k + 8 <= count; k += 8) {
            Bytes chars{};
            std::memcpy(&chars, bytes + k, 8);
#if defined(__clang__)
            const Bytes cells = __builtin_shufflevector(chars, attributes16, 0, 16, 1, 17, 2, 18, 3,
                                                        19, 4, 20, 5, 21, 6, 22, 7, 23);
#else
            const Bytes cells = __builtin_shuffle(
                chars, attributes16, Bytes{0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23});
#endif
            std::memcpy(static_cast<void*>(cell + k), &cells, sizeof cells);
        }
        const std::uint64_t attributes = 0x0100010001000100u * attribute;
        for (; k + 4 <= count; k += 4) {
            std::uint32_t four;
            std::memcpy(&four, bytes + k, sizeof four);
            std::uint64_t w = four;
            w = (w | w << 16) & 0x0000FFFF0000FFFFu;
            w = (w | w << 8) & 0x00FF00FF00FF00FFu;
            w |= attributes;
            std::memcpy(static_cast<void*>(cell + k), &w, sizeof w);
        }
    }
    for (; k < count; ++k) cell[k] = {static_cast<std::uint8_t>(bytes[k]), attribute};
}

}  // namespace

// The end of the run of shown bytes that starts at `i`: eight bytes are tested at once as
// long as none of them can act.
std::size_t ScreenModel::shown_run_end(std::string_view text, std::size_t i) {
    while (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (has_byte_below_14(word)) break;
        i += 8;
    }
    while (i < text.size() && !acts(static_cast<std::uint8_t>(text[i]))) ++i;
    return i;
}

// A run of shown bytes without cells that goes past the window's right edge: `over` cells from
// its left edge.
void ScreenModel::wrap(long over) {
    const int width = right_ - left_ + 1;
    const long feeds = over / width;
    cx_ = left_ + static_cast<int>(over % width);
    if (cy_ < bottom_) cy_ = static_cast<int>(std::min<long>(bottom_, cy_ + feeds));
}

void ScreenModel::write_control(std::uint8_t b, std::uint8_t attribute) {
    switch (b) {
        case '\r': cx_ = left_; break;
        case '\n': line_feed(attribute); break;
        case 8:
            if (cx_ > left_) --cx_;
            break;
        default: ++bells;
    }
}

void ScreenModel::store_shown(const char* bytes, std::size_t count, std::uint8_t attribute) {
    std::size_t i = 0;
    while (i < count) {  // shown bytes up to the right edge go in one loop
        const int room = std::max(1, right_ - cx_ + 1);  // one cell then a wrap at least
        const std::size_t piece = std::min<std::size_t>(count - i, room);
        store_cells(row_cells(cy_) + (cx_ - 1), bytes + i, piece, attribute);
        i += piece;
        cx_ += static_cast<int>(piece);
        if (cx_ > right_) {  // wrap at the window's right edge, as the PC does
            cx_ = left_;
            line_feed(attribute);
        }
    }
}

void ScreenModel::write(std::string_view text, std::uint8_t attribute) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t run = shown_run_end(text, i);
        if (run > i) write_shown(text.data() + i, run - i, attribute);
        i = run;
        if (i < text.size()) write_control(static_cast<std::uint8_t>(text[i++]), attribute);
    }
}

void ScreenModel::clear_window(std::uint8_t attribute) {
    for (int row = top_; row <= bottom_; ++row) fill(row, left_, right_, attribute);
    cx_ = left_, cy_ = top_;
}

void ScreenModel::clear_to_line_end(std::uint8_t attribute) { fill(cy_, cx_, right_, attribute); }

}  // namespace zorvane
