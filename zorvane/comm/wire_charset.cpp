// Code page 437 and UTF-8 on the caller's wire, through the door's own code page table.
#include "zorvane/comm/wire_charset.h"

#include <algorithm>
#include <cstring>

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

// The UTF-8 of every byte's glyph (a byte that is no picture: itself), made once. Each entry
// is one piece of four: up to three bytes of UTF-8, then their count, so that a block is
// encoded by copying an entry whole and moving on by the count.
struct Glyphs {
    char entry[256][4] = {};
    Glyphs() {
        for (int b = 0; b < 256; ++b) {
            std::string s;
            const auto byte = static_cast<std::uint8_t>(b);
            if (shown_as_glyph(byte))
                platform::append_utf8(s, platform::cp437_glyph(byte));
            else
                s = static_cast<char>(byte);
            const std::size_t n = std::min<std::size_t>(s.size(), 3);
            std::memcpy(entry[b], s.data(), n);
            entry[b][3] = static_cast<char>(n);
        }
    }
};

const Glyphs& glyphs() {
    static const Glyphs table;
    return table;
}

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
constexpr std::uint64_t blanks = 0x2020202020202020ULL;

// Eight bytes of printable ASCII (0x20..0x7F), which go out as they are: no byte has its high
// bit set, nor sets it when 0x20 is taken away (a control code, a picture in UTF-8, would).
bool printable_ascii(std::uint64_t word) { return ((word | (word - blanks)) & high_bits) == 0; }

}  // namespace

int cp437_to_utf8(std::uint8_t b, char out[4]) {
    if (b >= 0x20 && b < 0x80) {
        out[0] = static_cast<char>(b);
        return 1;
    }
    const char* e = glyphs().entry[b];
    std::memcpy(out, e, 4);
    return e[3];
}

int utf8_length(std::uint8_t b) { return glyphs().entry[b][3]; }

std::size_t cp437_to_utf8_block(const std::uint8_t* in, std::size_t n, char* out) {
    const Glyphs& t = glyphs();
    char* o = out;
    std::size_t i = 0;
    auto from_table = [&](std::size_t end) {
        for (; i < end; ++i) {
            const char* e = t.entry[in[i]];
            std::memcpy(o, e, 4);
            o += e[3];
        }
    };
    for (; i + 8 <= n;) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (printable_ascii(word)) {
            std::memcpy(o, in + i, 8);
            o += 8;
            i += 8;
        } else {
            from_table(i + 8);
        }
    }
    from_table(n);
    return static_cast<std::size_t>(o - out);
}

void Utf8Decoder::finish(std::string& out) {
    // A negative result from the table lookup means no code page 437 byte exists for the
    // character.
    const int byte = code_ < 0x80 ? static_cast<int>(code_) : platform::cp437_byte(code_);
    out += byte >= 0 ? static_cast<char>(byte) : '?';
    needed_ = held_ = 0;
}

// An unfinished character adds nothing to `out`; its bytes wait in the members until a later byte,
// perhaps in the next call, completes or breaks it.
void Utf8Decoder::feed(const std::uint8_t* in, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        if (needed_ > 0 && (b & 0xC0) == 0x80) {
            code_ = code_ << 6 | (b & 0x3F);
            // The raw byte is kept in case the character breaks off; a lead and three
            // continuations just fill the four places.
            lead_[held_++] = b;
            if (--needed_ == 0) finish(out);
            continue;
        }
        // A character cut short: its bytes are taken as they came.
        for (int k = 0; k < held_; ++k) out += static_cast<char>(lead_[k]);
        // The byte that broke the character is then judged afresh, so it may itself begin a new
        // one.
        needed_ = held_ = 0;
        const int more = (b & 0xE0) == 0xC0   ? 1
                         : (b & 0xF0) == 0xE0 ? 2
                         : (b & 0xF8) == 0xF0 ? 3
                                              : 0;
        if (b < 0x80 || more == 0) {
            out += static_cast<char>(b);
            continue;
        }
        // Keeps the lead's payload bits: E2 has more = 2, mask 0F, giving 2; 82 and AC then make
        // it 82 and 20AC hex.
        code_ = b & (0x3F >> more);
        needed_ = more;
        lead_[0] = b;
        held_ = 1;
    }
}

}  // namespace zorvane
