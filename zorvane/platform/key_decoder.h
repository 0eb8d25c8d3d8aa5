// The sysop's keys: what the terminal sends turned into the PC's keys. An ordinary key is its
// code page 437 byte; an extended key is a zero byte followed by its scan code (F1..F10 3B..44,
// Shift-F1..F10 54..5D, arrows, Home, End, PgUp, PgDn, Ins, Del, Alt-letters).
//
// `decode_key` is a pure function over the bytes waiting: a terminal key sequence is complete,
// partial (more may come) or not one of the terminal's sequences at all (the byte is a key by
// itself). `KeyDecoder` keeps the bytes of a partial sequence from one read to the next; a lone
// Escape resolves once no further byte has come for a short while.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::platform {

// A terminal's key sequence and the scan code of the PC key it stands for.
struct KeySequence {
    std::string bytes;
    std::uint8_t scan;
};
using KeyTable = std::vector<KeySequence>;

// The common xterm, vt and Linux console sequences.
KeyTable builtin_key_table();
// The key strings of the terminal type in TERM (terminfo), then the built-in ones.
KeyTable terminal_key_table();

enum class KeyMatch { complete, not_mine, partial };

struct KeyDecision {
    KeyMatch match = KeyMatch::partial;
    std::size_t length = 0;     // bytes taken (0 when partial)
    std::uint8_t keys[2] = {};  // the PC's key bytes
    int key_count = 0;          // 0: a sequence that stands for no PC key (dropped)
};

// Decides what the bytes at the front of `input` (not empty) are. With `timed_out` nothing
// is partial: what has come is all there is.
KeyDecision decode_key(const KeyTable& table, std::string_view input, bool timed_out);

class KeyDecoder {
public:
    // A partial sequence waits this long after its last byte came.
    static constexpr std::int64_t escape_wait_ms = 100;

    explicit KeyDecoder(KeyTable table = builtin_key_table()) : table_(std::move(table)) {}

    // Bytes read from the terminal at now_ms.
    void feed(const std::uint8_t* bytes, std::size_t count, std::int64_t now_ms);
    // Up to max bytes of PC keys (an extended key's two bytes stay together).
    int take(std::uint8_t* out, int max, std::int64_t now_ms);
    // When a key can next be taken: now when one is complete, later for a partial sequence;
    // -1 when nothing is held.
    std::int64_t ready_at() const;
    std::size_t held() const { return pending_.size(); }
    void reset() { pending_.clear(); }

private:
    KeyTable table_;
    std::string pending_;
    std::int64_t last_byte_ms_ = 0;
};

}  // namespace zorvane::platform
