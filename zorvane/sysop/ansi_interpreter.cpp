/*
 * Splits the text fed to the local screen into plain runs, which go to the screen model whole, and
 * escape sequences, which are taken a character at a time. feed switches between the two on
 * escape_active_; parse collects the numbers, and the letter that ends a sequence makes command
 * carry it out. All progress is kept in members, so a sequence cut off at the end of one feed goes
 * on in the next.
 */
#include "zorvane/sysop/ansi_interpreter.h"

#include <algorithm>

namespace zorvane {

namespace {

constexpr char escape = 27;
// ANSI colour number to PC colour number.
constexpr std::uint8_t pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

AnsiInterpreter::AnsiInterpreter(ScreenModel& screen) : screen_(screen) {
    take_colours_from_screen();
}

void AnsiInterpreter::take_colours_from_screen() {
    // Only the three colour bits are kept on each side; colour reads bold (0x08) and blink (0x80)
    // back from the screen's attribute.
    foreground_ = screen_.attribute & 0x07;
    background_ = (screen_.attribute >> 4) & 0x07;
}

void AnsiInterpreter::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!escape_active_) {
            const auto esc = bytes.find(escape);
            if (esc == std::string_view::npos) {
                screen_.write(bytes);  // plain text goes to the screen in one piece
                return;
            }
            screen_.write(bytes.substr(0, esc));
            begin_sequence();
            // The character right after ESC (normally "[") is skipped unseen; an ESC that
            // ends a write has the next write's first character parsed instead.
            bytes.remove_prefix(std::min(bytes.size(), esc + 2));
            continue;
        }
        parse(bytes.front());
        bytes.remove_prefix(1);
    }
}

void AnsiInterpreter::begin_sequence() {
    // An omitted number counts as 1: ESC [ C moves one column, and ESC [ H goes to column 1, row
    // 1.
    for (auto& p : parameters_) p = 1;
    count_ = 0;
    number_ = 0;
    digits_seen_ = false;
    escape_active_ = true;
}

void AnsiInterpreter::store_number() {
    ++count_;
    parameters_[count_ - 1] = number_;
    digits_seen_ = false;
}

void AnsiInterpreter::parse(char c) {
    if (c >= '0' && c <= '9') {
        number_ = static_cast<std::uint8_t>(number_ * 10 + (c - '0'));
        digits_seen_ = true;
    } else if (c == ';') {
        // Numbers after the tenth are dropped, which keeps store_number inside parameters_. An
        // empty place still counts and leaves its 1: ESC [ ;5H gives row 1, column 5.
        if (count_ < 10) {
            if (digits_seen_)
                store_number();
            else
                ++count_;
        }
        number_ = 0;
    } else if (is_letter(c)) {
        if (count_ < 10 && digits_seen_) store_number();
        command(c);
        escape_active_ = false;
    }
    // anything else inside a sequence is ignored
}

void AnsiInterpreter::command(char letter) {
    const int p1 = parameters_[0];
    const int p2 = parameters_[1];
    const int x = screen_.where_x();
    const int y = screen_.where_y();
    switch (letter) {
        case 'A': screen_.goto_xy(x, y - p1); break;
        case 'B': screen_.goto_xy(x, y + p1); break;
        case 'C': screen_.goto_xy(x + p1, y); break;
        case 'D': screen_.goto_xy(x - p1, y); break;
        // The sequence gives the row first, goto_xy takes the column first.
        case 'H':
        case 'f': screen_.goto_xy(p2, p1); break;
        case 'J': screen_.clear_window(); break;
        case 'K': screen_.clear_to_line_end(); break;
        case 'm': colour(); break;
        case 's': saved_x_ = x, saved_y_ = y; break;
        case 'u': screen_.goto_xy(saved_x_, saved_y_); break;
        default: break;
    }
}

void AnsiInterpreter::colour() {
    bool bold = screen_.attribute & 0x08;
    bool blink = screen_.attribute & 0x80;
    for (int i = 0; i < count_; ++i) {
        const int v = parameters_[i];
        if (v == 0) {
            foreground_ = 7, background_ = 0, bold = false, blink = false;
        } else if (v == 1) {
            bold = true;
        } else if (v == 5) {
            blink = true;
        } else if (v >= 30 && v <= 37) {
            foreground_ = pc_colour[v - 30];
        } else if (v >= 40 && v <= 47) {
            background_ = pc_colour[v - 40];
        }
    }
    std::uint8_t attribute = static_cast<std::uint8_t>(foreground_ + 16 * background_);
    // Bold and blink are added after this mask and so outlast it. For 1;33;44 the sum is 6 + 16 *
    // 1 = 0x16, and bold makes it 0x1E; in monochrome the mask leaves 0x10 and the result is 0x18.
    if (background_ != 0 && monochrome) attribute &= 0x70;
    if (bold) attribute |= 0x08;
    if (blink) attribute |= 0x80;
    screen_.attribute = attribute;
}

}  // namespace zorvane
