#include "zorvane/platform/key_decoder.h"

#include <utility>

#include "zorvane/platform/code_page.h"
#include "zorvane/platform/terminfo.h"

namespace zorvane::platform {

namespace {

constexpr char escape = 27;
constexpr std::uint8_t ctrl_at_scan = 0x03;  // the PC's Ctrl-@ is an extended key

// Scan codes of the PC's Alt-letters, a to z, and of Alt-1 .. Alt-9, Alt-0.
constexpr std::uint8_t alt_letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                              0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                              0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::uint8_t alt_digit_scan[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B,
                                             0x7C, 0x7D, 0x7E, 0x7F, 0x80};

struct FixedKey {
    const char* bytes;
    std::uint8_t scan;
};

constexpr FixedKey fixed_keys[] = {
    // F1..F4: xterm, vt220 and rxvt, the Linux console (F1..F5)
    {"\x1bOP", 0x3B},
    {"\x1bOQ", 0x3C},
    {"\x1bOR", 0x3D},
    {"\x1bOS", 0x3E},
    {"\x1b[11~", 0x3B},
    {"\x1b[12~", 0x3C},
    {"\x1b[13~", 0x3D},
    {"\x1b[14~", 0x3E},
    {"\x1b[[A", 0x3B},
    {"\x1b[[B", 0x3C},
    {"\x1b[[C", 0x3D},
    {"\x1b[[D", 0x3E},
    {"\x1b[[E", 0x3F},
    // F5..F10
    {"\x1b[15~", 0x3F},
    {"\x1b[17~", 0x40},
    {"\x1b[18~", 0x41},
    {"\x1b[19~", 0x42},
    {"\x1b[20~", 0x43},
    {"\x1b[21~", 0x44},
    // cursor keys, normal and application mode
    {"\x1b[A", 0x48},
    {"\x1b[B", 0x50},
    {"\x1b[C", 0x4D},
    {"\x1b[D", 0x4B},
    {"\x1bOA", 0x48},
    {"\x1bOB", 0x50},
    {"\x1bOC", 0x4D},
    {"\x1bOD", 0x4B},
    // Home, End, Ins, Del, PgUp, PgDn
    {"\x1b[H", 0x47},
    {"\x1bOH", 0x47},
    {"\x1b[1~", 0x47},
    {"\x1b[7~", 0x47},
    {"\x1b[F", 0x4F},
    {"\x1bOF", 0x4F},
    {"\x1b[4~", 0x4F},
    {"\x1b[8~", 0x4F},
    {"\x1b[2~", 0x52},
    {"\x1b[3~", 0x53},
    {"\x1b[5~", 0x49},
    {"\x1b[6~", 0x51},
};

// xterm's function keys with a modifier: CSI 1;m P..S for F1..F4, CSI n;m ~ for F5..F10.
constexpr const char* function_key_forms[10][2] = {
    {"1;", "P"},  {"1;", "Q"},  {"1;", "R"},  {"1;", "S"},  {"15;", "~"},
    {"17;", "~"}, {"18;", "~"}, {"19;", "~"}, {"20;", "~"}, {"21;", "~"}};

struct Modifier {
    char digit;
    std::uint8_t f1_scan;  // the scan code of the modified F1; F2..F10 follow
};
constexpr Modifier modifiers[] = {{'2', 0x54}, {'5', 0x5E}, {'3', 0x68}};  // Shift, Ctrl, Alt

// terminfo key names and their scan codes.
constexpr FixedKey terminfo_keys[] = {
    {"kf1", 0x3B},   {"kf2", 0x3C},   {"kf3", 0x3D},   {"kf4", 0x3E},   {"kf5", 0x3F},
    {"kf6", 0x40},   {"kf7", 0x41},   {"kf8", 0x42},   {"kf9", 0x43},   {"kf10", 0x44},
    {"kcuu1", 0x48}, {"kcud1", 0x50}, {"kcub1", 0x4B}, {"kcuf1", 0x4D}, {"khome", 0x47},
    {"kend", 0x4F},  {"kpp", 0x49},   {"knp", 0x51},   {"kich1", 0x52}, {"kdch1", 0x53},
};

// Shift-F1..F10. xterm and its followers send F1..F10 with a modifier parameter, which
// terminfo names kf13..kf22; terminals in the DEC tradition (vt220, the Linux console, rxvt,
// PuTTY) send what terminfo names kf11..kf20 (Shift-F1 is their F11).
constexpr const char* shifted_modifier_keys[10] = {"kf13", "kf14", "kf15", "kf16", "kf17",
                                                   "kf18", "kf19", "kf20", "kf21", "kf22"};
constexpr const char* shifted_dec_keys[10] = {"kf11", "kf12", "kf13", "kf14", "kf15",
                                              "kf16", "kf17", "kf18", "kf19", "kf20"};
constexpr std::uint8_t shift_f1_scan = 0x54;

// A terminal of the DEC kind: its kf13 is a key of its own, with no modifier parameter.
bool shift_sends_f11_up() {
    const std::string kf13 = terminfo_string("kf13");
    return !kf13.empty() && kf13.find(';') == std::string::npos;
}

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

KeyDecision key(std::size_t length, std::uint8_t byte) {
    KeyDecision d;
    d.match = KeyMatch::not_mine;
    d.length = length;
    d.keys[0] = byte;
    d.key_count = 1;
    return d;
}

KeyDecision extended(std::size_t length, std::uint8_t scan) {
    KeyDecision d;
    d.match = KeyMatch::complete;
    d.length = length;
    d.keys[0] = 0;
    d.keys[1] = scan;
    d.key_count = 2;
    return d;
}

KeyDecision dropped(std::size_t length) {
    KeyDecision d;
    d.match = KeyMatch::complete;
    d.length = length;
    return d;
}

KeyDecision partial() { return KeyDecision{}; }

std::uint8_t alt_scan(unsigned char c) {
    if (is_digit(c)) return alt_digit_scan[c - '0'];
    return alt_letter_scan[(c | 0x20) - 'a'];
}

// A byte with the eighth bit set that is no UTF-8: Alt with the low seven bits (meta).
KeyDecision meta(unsigned char b) {
    const unsigned char low = b & 0x7F;
    return is_letter(low) ? extended(1, alt_scan(low)) : dropped(1);
}

// The table's longest sequence at the front of input; or whether input could still become one.
struct TableMatch {
    const KeySequence* found = nullptr;
    bool prefix = false;
};

TableMatch match_table(const KeyTable& table, std::string_view input) {
    TableMatch m;
    for (const KeySequence& k : table) {
        if (input.starts_with(k.bytes)) {
            if (!m.found || k.bytes.size() > m.found->bytes.size()) m.found = &k;
        } else if (std::string_view(k.bytes).starts_with(input)) {
            m.prefix = true;
        }
    }
    return m;
}

// A control sequence (ESC [ parameters final) or ESC O with or without parameters ("\EO1;2P")
// that no table entry names: taken whole and dropped, so that its tail does not arrive as
// typed keys.
KeyDecision unknown_sequence(std::string_view input, bool timed_out) {
    if (input[1] == 'O' && input.size() == 2)
        return timed_out ? extended(2, alt_scan('O')) : partial();
    std::size_t i = 2;
    while (i < input.size() && static_cast<unsigned char>(input[i]) >= 0x20 &&
           static_cast<unsigned char>(input[i]) <= 0x3F)
        ++i;
    if (i == input.size()) return timed_out ? key(1, escape) : partial();
    const auto final_byte = static_cast<unsigned char>(input[i]);
    if (final_byte >= 0x40 && final_byte <= 0x7E) return dropped(i + 1);
    return key(1, escape);
}

KeyDecision decode_escape(const KeyTable& table, std::string_view input, bool timed_out) {
    const TableMatch m = match_table(table, input);
    if (m.found && !(m.prefix && !timed_out && m.found->bytes.size() == input.size()))
        return extended(m.found->bytes.size(), m.found->scan);
    if (m.prefix && !timed_out) return partial();
    if (input.size() == 1) return timed_out ? key(1, escape) : partial();
    const auto second = static_cast<unsigned char>(input[1]);
    if (second == '[' || second == 'O') return unknown_sequence(input, timed_out);
    if (is_letter(second) || is_digit(second)) return extended(2, alt_scan(second));
    return key(1, escape);  // a plain Escape; what follows is a key of its own
}

std::size_t utf8_length(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

KeyDecision decode_utf8(std::string_view input, bool timed_out) {
    const auto lead = static_cast<unsigned char>(input[0]);
    const std::size_t need = utf8_length(lead);
    if (need == 0) return meta(lead);
    for (std::size_t i = 1; i < need && i < input.size(); ++i)
        if (!is_continuation(static_cast<unsigned char>(input[i]))) return meta(lead);
    if (input.size() < need) return timed_out ? meta(lead) : partial();
    char32_t c = lead & (0x7F >> need);
    for (std::size_t i = 1; i < need; ++i)
        c = (c << 6) | (static_cast<unsigned char>(input[i]) & 0x3F);
    const int byte = cp437_byte(c);
    return byte >= 0 ? key(need, static_cast<std::uint8_t>(byte)) : dropped(need);
}

}  // namespace

KeyTable builtin_key_table() {
    KeyTable t;
    for (const FixedKey& k : fixed_keys) t.push_back({k.bytes, k.scan});
    for (const Modifier& m : modifiers) {
        for (int f = 0; f < 10; ++f) {
            std::string s = "\x1b[";
            s += function_key_forms[f][0];
            s += m.digit;
            s += function_key_forms[f][1];
            t.push_back({s, static_cast<std::uint8_t>(m.f1_scan + f)});
        }
        // older xterms and their followers: F1..F4 with the modifier after ESC O
        for (int f = 0; f < 4; ++f) {
            const auto scan = static_cast<std::uint8_t>(m.f1_scan + f);
            const char letter = function_key_forms[f][1][0];
            t.push_back({std::string("\x1bO") + m.digit + letter, scan});
            t.push_back({std::string("\x1bO1;") + m.digit + letter, scan});
        }
    }
    return t;
}

KeyTable terminal_key_table() {
    KeyTable t;
    auto add = [&t](const char* name, std::uint8_t scan) {
        std::string s = terminfo_string(name);
        if (s.size() >= 2 && s[0] == escape) t.push_back({s, scan});
    };
    for (const FixedKey& k : terminfo_keys) add(k.bytes, k.scan);
    const auto& shifted = shift_sends_f11_up() ? shifted_dec_keys : shifted_modifier_keys;
    for (int f = 0; f < 10; ++f) add(shifted[f], static_cast<std::uint8_t>(shift_f1_scan + f));
    KeyTable builtin = builtin_key_table();
    t.insert(t.end(), builtin.begin(), builtin.end());
    return t;
}

KeyDecision decode_key(const KeyTable& table, std::string_view input, bool timed_out) {
    if (input.empty()) return partial();
    const auto b = static_cast<unsigned char>(input[0]);
    if (b == escape) return decode_escape(table, input, timed_out);
    if (b == 0) return extended(1, ctrl_at_scan);  // a bare zero would take the next key
    if (b < 0x80) return key(1, b);
    return decode_utf8(input, timed_out);
}

void KeyDecoder::feed(const std::uint8_t* bytes, std::size_t count, std::int64_t now_ms) {
    if (count == 0) return;
    pending_.append(reinterpret_cast<const char*>(bytes), count);
    last_byte_ms_ = now_ms;
}

int KeyDecoder::take(std::uint8_t* out, int max, std::int64_t now_ms) {
    const bool timed_out = now_ms >= last_byte_ms_ + escape_wait_ms;
    int n = 0;
    std::size_t used = 0;
    while (used < pending_.size()) {
        const KeyDecision d =
            decode_key(table_, std::string_view(pending_).substr(used), timed_out);
        if (d.match == KeyMatch::partial || n + d.key_count > max) break;
        for (int i = 0; i < d.key_count; ++i) out[n++] = d.keys[i];
        used += d.length;
    }
    pending_.erase(0, used);
    return n;
}

std::int64_t KeyDecoder::ready_at() const {
    if (pending_.empty()) return -1;
    if (decode_key(table_, pending_, false).match != KeyMatch::partial) return last_byte_ms_;
    return last_byte_ms_ + escape_wait_ms;
}

}  // namespace zorvane::platform
