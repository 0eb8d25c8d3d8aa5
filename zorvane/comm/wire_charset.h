// Code page 437 on a UTF-8 caller's wire: the door's bytes 128..255 go out as the UTF-8 of
// their glyphs, and so do the control codes that are pictures on a PC (the arrows, the card
// suits); the caller's UTF-8 comes back as code page 437. The control codes that act (bell,
// backspace, tab, line feed, form feed, CR, escape and the sequences built from it) pass
// untouched in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvane {

// The bytes that carry `b` to a UTF-8 caller (1 to 3); returns how many were stored.
int cp437_to_utf8(std::uint8_t b, char out[4]);
// How many bytes carry `b` to a UTF-8 caller.
int utf8_length(std::uint8_t b);
// `n` bytes as cp437_to_utf8 gives them one by one, a block at a time: runs of ASCII copied
// whole, the rest from the table. `out` holds 3 * n + 1 bytes; returns how many were stored.
// No byte of the result is 255 (UTF-8 has none).
std::size_t cp437_to_utf8_block(const std::uint8_t* in, std::size_t n, char* out);

// The caller's UTF-8 as code page 437, a character split across reads included. A character
// code page 437 lacks becomes '?'; a byte that is no UTF-8 at all is taken as it is.
class Utf8Decoder {
public:
    void feed(const std::uint8_t* in, std::size_t n, std::string& out);

private:
    void finish(std::string& out);
    char32_t code_ = 0;
    int needed_ = 0;  // continuation bytes still to come
    std::uint8_t lead_[4] = {};
    int held_ = 0;  // bytes of the character so far
};

}  // namespace zorvane
