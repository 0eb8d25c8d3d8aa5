// Code page 437 and UTF-8 on the caller's wire, through the door's own code page table.
#include "zorvane/comm/wire_charset.h"

#include "zorvane/platform/code_page.h"

namespace zorvane {

namespace {

// The control codes that act on a terminal (NUL, bell, backspace, tab, line feed, the form
// feed of "@CLS@", CR, escape). The others are pictures in code page 437 (the arrows at 16,
// 17, 30 and 31, the card suits, the note): a UTF-8 terminal gets their glyphs.
constexpr std::uint32_t acting_controls =
    1u << 0 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 12 | 1u << 13 | 1u << 27;

bool shown_as_glyph(std::uint8_t b) {
    return b >= 0x80 || (b < 0x20 && ((acting_controls >> b) & 1u) == 0);
}

// The UTF-8 of every byte's glyph (a byte that is no picture: itself), made once.
struct Glyphs {
    char bytes[256][3];
    std::uint8_t length[256];
    Glyphs() {
        for (int b = 0; b < 256; ++b) {
            std::string s;
            const auto byte = static_cast<std::uint8_t>(b);
            if (shown_as_glyph(byte))
                platform::append_utf8(s, platform::cp437_glyph(byte));
            else
                s = static_cast<char>(byte);
            length[b] = static_cast<std::uint8_t>(s.size());
            for (std::size_t k = 0; k < s.size() && k < 3; ++k) bytes[b][k] = s[k];
        }
    }
};

const Glyphs& glyphs() {
    static const Glyphs table;
    return table;
}

}  // namespace

int cp437_to_utf8(std::uint8_t b, char out[4]) {
    if (b >= 0x20 && b < 0x80) {
        out[0] = static_cast<char>(b);
        return 1;
    }
    const Glyphs& t = glyphs();
    const int n = t.length[b];
    for (int k = 0; k < n; ++k) out[k] = t.bytes[b][k];
    return n;
}

void Utf8Decoder::finish(std::string& out) {
    const int byte = code_ < 0x80 ? static_cast<int>(code_) : platform::cp437_byte(code_);
    out += byte >= 0 ? static_cast<char>(byte) : '?';
    needed_ = held_ = 0;
}

void Utf8Decoder::feed(const std::uint8_t* in, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        if (needed_ > 0 && (b & 0xC0) == 0x80) {
            code_ = code_ << 6 | (b & 0x3F);
            lead_[held_++] = b;
            if (--needed_ == 0) finish(out);
            continue;
        }
        // A character cut short: its bytes are taken as they came.
        for (int k = 0; k < held_; ++k) out += static_cast<char>(lead_[k]);
        needed_ = held_ = 0;
        const int more = (b & 0xE0) == 0xC0   ? 1
                         : (b & 0xF0) == 0xE0 ? 2
                         : (b & 0xF8) == 0xF0 ? 3
                                              : 0;
        if (b < 0x80 || more == 0) {
            out += static_cast<char>(b);
            continue;
        }
        code_ = b & (0x3F >> more);
        needed_ = more;
        lead_[0] = b;
        held_ = 1;
    }
}

}  // namespace zorvane
