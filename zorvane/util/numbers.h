// Number formatting and conversion.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvane/util/text.h"

namespace zorvane {

Text<8> int_to_text(std::int16_t n);
Text<8> word_to_text(std::uint16_t n);
// Decimal text of the whole number, sign included (at most 11 characters).
Text<11> long_to_text(std::int32_t n);
// Fixed point with `decimals` places (no point for 0), rounded, right-aligned in `width`.
Text<20> real_to_text(double value, int width, int decimals);
// Keeps only the digits "0".."9" of the text and reads them as a decimal number; 0 when there
// are none or the value does not fit in a signed 32-bit number.
std::int32_t text_to_long(std::string_view text);
std::int16_t text_to_int(std::string_view text);
std::uint16_t text_to_word(std::string_view text);
// Thousands separators; a final "k" and a leading "-" are not counted as digits.
Text<128> insert_commas(std::string_view number);
// Exactly four upper-case hex digits.
Text<4> word_to_hex(std::uint16_t n);
// Tens digit ((n div 10) mod 10) and units digit.
Text<2> two_digits(int n);
bool bit_test(std::uint8_t a, std::uint8_t b);

}  // namespace zorvane
