#include "zorvane/screen/ansi_interpreter.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "zorvane/util/byte_words.h"
namespace zorvane {

namespace {

constexpr char escape = 27;
// ANSI colour number to PC colour number.
constexpr std::uint8_t pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool stops_run(char c) { return c == escape || ScreenModel::acts(static_cast<std::uint8_t>(c)); }

// The end of the run of shown bytes from `p`: it stops at an ESC or a byte that acts on the
// screen. Sixteen bytes are tested at once for one below 28, where those are; the first such
// byte is found exactly, so only it is looked at. The last few bytes of a write are tested in
// one word that ends with the write (`begin` is the write's start).
const char* shown_end(const char* begin, const char* p, const char* end) {
    using Bytes = Bytes16;
    constexpr Bytes none{};
    while (end - p >= 16) {
        Bytes b;
        std::memcpy(&b, p, sizeof b);
        const auto low = b < none + 28;
        std::uint64_t halves[2];
        static_assert(sizeof low == sizeof halves);
        std::memcpy(halves, &low, sizeof halves);
        if ((halves[0] | halves[1]) == 0) {
            p += 16;
            continue;
        }
        p += halves[0] != 0 ? first_set_byte(halves[0]) : 8 + first_set_byte(halves[1]);
        if (stops_run(*p)) return p;
        ++p;
    }
    if constexpr (std::endian::native == std::endian::little) {  // the rest eight at a time
        constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t low = (word - ones * 28) & ~word & highs;
            if (low == 0) {
                p += 8;
                continue;
            }
            p += first_set_byte(low);
            if (stops_run(*p)) return p;
            ++p;
        }
        // A byte below 28 before `p` may flag the byte after it too: a flag is only a byte to
        // look at, and none is missed.
        while (p != end && end - begin >= 8) {
            std::uint64_t word;
            std::memcpy(&word, end - 8, sizeof word);
            const std::uint64_t low = ((word - ones * 28) & ~word & highs) >> (8 * (8 - (end - p)));
            if (low == 0) return end;
            p += first_set_byte(low);
            if (stops_run(*p)) return p;
            ++p;
        }
    }
    while (p != end && !stops_run(*p)) ++p;
    return p;
}

}  // namespace

void AnsiInterpreter::take_colours_from(std::uint8_t attribute) {
    foreground_ = attribute & 0x07;
    background_ = (attribute >> 4) & 0x07;
}

// One pass over the bytes: runs of shown bytes, the bytes that act and the sequences each go
// to the screen as they come.
void AnsiInterpreter::feed(ScreenModel& screen, std::uint8_t& attribute, std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end) {
        if (escape_active_) {
            p = parse_sequence(screen, attribute, p, end);
            continue;
        }
        const char* run = shown_end(bytes.data(), p, end);
        if (run != p) {
            screen.write_shown(p, static_cast<std::size_t>(run - p), attribute);
            p = run;
            continue;
        }
        if (*p != escape) {
            screen.write_control(static_cast<std::uint8_t>(*p++), attribute);
            continue;
        }
        if (const char* after = whole_colour_sequence(attribute, p, end)) {
            p = after;
            continue;
        }
        begin_sequence();
        // The character right after ESC (normally "[") is skipped unseen; an ESC that ends a
        // write has the next write's first character parsed instead.
        p += std::min<std::ptrdiff_t>(end - p, 2);
    }
}

void AnsiInterpreter::follow_lines(ScreenModel& screen, std::uint8_t& attribute,
                                   std::string_view lines, int count) {
    const int bottom = screen.window_bottom();
    const int height = bottom - screen.window_top() + 1;
    // With cells, the last lines that fill the window are written; those before them only
    // leave their colours. Enough of those lines bring the cursor to the bottom row from
    // wherever it was, and make the last of them scroll.
    const int passed = screen.cells_kept() ? count - height : count;
    if (escape_active_ || passed < bottom || screen.cursor_row() > bottom) {
        feed(screen, attribute, lines);
        return;
    }
    std::size_t split = lines.size();  // where the lines that are written begin
    if (screen.cells_kept()) {
        for (int n = 0; n <= height; ++n)
            split = static_cast<std::size_t>(
                static_cast<const char*>(memrchr(lines.data(), '\n', split)) - lines.data());
        ++split;  // past the line end of the last line passed
    }
    take_colours(attribute, lines.substr(0, split));
    screen.goto_xy(1, height);
    if (split == lines.size()) return;
    // The row the next line is written on is blank, as the scroll at that line end left it.
    screen.write_control('\n', attribute);
    feed(screen, attribute, lines.substr(split));
}

// What the colour sequences of `text` (shown bytes and whole colour sequences) leave: those
// from the last one that begins with a reset on count.
void AnsiInterpreter::take_colours(std::uint8_t& attribute, std::string_view text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* from = begin;
    for (const char* p = end; p != begin;) {
        const void* at = memrchr(begin, escape, static_cast<std::size_t>(p - begin));
        if (at == nullptr) break;
        p = static_cast<const char*>(at);
        if (begins_with_reset(p, end)) {
            from = p;
            break;
        }
    }
    for (const char* p = from; p != end;) {
        const void* at = std::memchr(p, escape, static_cast<std::size_t>(end - p));
        if (at == nullptr) break;
        p = static_cast<const char*>(at);
        const char* after = whole_colour_sequence(attribute, p, end);
        p = after != nullptr ? after : p + 1;
    }
}

// A colour sequence whose first parameter is written and comes to 0 (numbers wrap at 256):
// what it leaves does not depend on the colours before it.
bool AnsiInterpreter::begins_with_reset(const char* p, const char* end) {
    if (end - p < 3 || p[1] != '[') return false;
    std::uint8_t number = 0;
    const char* q = p + 2;
    for (; q != end && *q >= '0' && *q <= '9'; ++q)
        number = static_cast<std::uint8_t>(number * 10 + (*q - '0'));
    return q != p + 2 && number == 0;
}

// A colour sequence that lies whole in the write (ESC "[", digits and ";", then "m"), the most
// common by far, is taken in one pass with the same rules as the byte-wise parse: an empty
// parameter counts as 1, numbers wrap at 256, parameters past the tenth are dropped. Returns the
// byte after it, or nullptr for any other sequence (parsed byte by byte).
const char* AnsiInterpreter::whole_colour_sequence(std::uint8_t& attribute, const char* p,
                                                   const char* end) {
    if (end - p < 3 || p[1] != '[') return nullptr;
    // A short one (the "m" among the eight bytes after "[") is looked up among the recent ones
    // first, by its bytes: only a sequence that was parsed whole is kept there.
    if (end - p < 10 || std::endian::native != std::endian::little)
        return parse_colour_sequence(attribute, p, end);
    std::uint64_t word;
    std::memcpy(&word, p + 2, sizeof word);
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const std::uint64_t x = word ^ (ones * 'm');
    const std::uint64_t m_at = (x - ones) & ~x & highs;  // the lowest flag is the first "m"
    if (m_at == 0) return parse_colour_sequence(attribute, p, end);
    const int length = first_set_byte(m_at) + 1;  // bytes after "[", the "m" included
    const std::uint64_t sequence = length == 8 ? word : word & ((1ull << (8 * length)) - 1);
    // One that begins with a reset gives the same colours whatever came before.
    const bool resets = (sequence & 0xFF) == '0' &&
                        ((sequence >> 8 & 0xFF) == ';' || (sequence >> 8 & 0xFF) == 'm');
    const std::uint32_t before = resets ? std::uint32_t{monochrome} << 24 : colour_state(attribute);
    RecentColour& r = recent_[((sequence ^ before) * 0x9E3779B97F4A7C15u) >> 59];
    if (r.sequence == sequence && r.before == before) {
        attribute = r.attribute, foreground_ = r.foreground, background_ = r.background;
        return p + 2 + length;
    }
    const char* after = parse_colour_sequence(attribute, p, end);
    if (after == p + 2 + length) r = {sequence, before, attribute, foreground_, background_};
    return after;
}

std::uint32_t AnsiInterpreter::colour_state(std::uint8_t attribute) const {
    return std::uint32_t{attribute & 0x88u} | std::uint32_t{foreground_} << 8 |
           std::uint32_t{background_} << 16 | std::uint32_t{monochrome} << 24;
}

const char* AnsiInterpreter::parse_colour_sequence(std::uint8_t& attribute, const char* p,
                                                   const char* end) {
    int count = 0;
    std::uint8_t number = 0;
    bool digits = false;
    for (const char* q = p + 2; q != end; ++q) {
        const char c = *q;
        if (c >= '0' && c <= '9') {
            number = static_cast<std::uint8_t>(number * 10 + (c - '0'));
            digits = true;
        } else if (c == ';' || c == 'm') {
            if (count < 10 && (digits || c == ';')) parameters_[count++] = digits ? number : 1;
            if (c == 'm') {
                count_ = count;
                colour(attribute);
                return q + 1;
            }
            number = 0;
            digits = false;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

// The bytes of a sequence up to its end (or the end of the write); digits, most of them, are
// taken here.
const char* AnsiInterpreter::parse_sequence(ScreenModel& screen, std::uint8_t& attribute,
                                            const char* p, const char* end) {
    while (p != end) {
        const char c = *p++;
        if (c >= '0' && c <= '9') {
            number_ = static_cast<std::uint8_t>(number_ * 10 + (c - '0'));
            digits_seen_ = true;
            continue;
        }
        if (c == ';') {
            next_parameter();
            continue;
        }
        parse(screen, attribute, c);
        if (!escape_active_) break;
    }
    return p;
}

void AnsiInterpreter::begin_sequence() {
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

void AnsiInterpreter::next_parameter() {
    if (count_ < 10) {
        if (digits_seen_)
            store_number();
        else
            ++count_;
    }
    number_ = 0;
}

void AnsiInterpreter::parse(ScreenModel& screen, std::uint8_t& attribute, char c) {
    if (c >= '0' && c <= '9') {
        number_ = static_cast<std::uint8_t>(number_ * 10 + (c - '0'));
        digits_seen_ = true;
    } else if (c == ';') {
        next_parameter();
    } else if (is_letter(c)) {
        if (count_ < 10 && digits_seen_) store_number();
        command(screen, attribute, c);
        escape_active_ = false;
    }
    // anything else inside a sequence is ignored
}

void AnsiInterpreter::command(ScreenModel& screen, std::uint8_t& attribute, char letter) {
    if (letter == 'm') {  // most sequences: colours, which need no cursor
        colour(attribute);
        return;
    }
    const int p1 = parameters_[0];
    const int p2 = parameters_[1];
    const int x = screen.where_x();
    const int y = screen.where_y();
    switch (letter) {
        case 'A': screen.goto_xy(x, y - p1); break;
        case 'B': screen.goto_xy(x, y + p1); break;
        case 'C': screen.goto_xy(x + p1, y); break;
        case 'D': screen.goto_xy(x - p1, y); break;
        case 'H':
        case 'f': screen.goto_xy(p2, p1); break;
        case 'J': screen.clear_window(attribute); break;
        case 'K': screen.clear_to_line_end(attribute); break;
        case 's': saved_x_ = x, saved_y_ = y; break;
        case 'u': screen.goto_xy(saved_x_, saved_y_); break;
        default: break;
    }
}

void AnsiInterpreter::colour(std::uint8_t& attribute) {
    bool bold = attribute & 0x08;
    bool blink = attribute & 0x80;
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
    std::uint8_t a = static_cast<std::uint8_t>(foreground_ + 16 * background_);
    if (background_ != 0 && monochrome) a &= 0x70;
    if (bold) a |= 0x08;
    if (blink) a |= 0x80;
    attribute = a;
}

}  // namespace zorvane
