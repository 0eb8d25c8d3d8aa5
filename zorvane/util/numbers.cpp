// Placeholder: replaced when this module is built.
#include "zorvane/util/numbers.h"

#include "zorvane/platform/device.h"

namespace zorvane {

Text<8> int_to_text([[maybe_unused]] std::int16_t n) { return {}; }
Text<8> word_to_text([[maybe_unused]] std::uint16_t n) { return {}; }
Text<8> long_to_text([[maybe_unused]] std::int32_t n) { return {}; }
Text<20> real_to_text([[maybe_unused]] double value, [[maybe_unused]] int width, [[maybe_unused]] int decimals) { return {}; }
std::int32_t text_to_long([[maybe_unused]] std::string_view text) { return {}; }
std::int16_t text_to_int([[maybe_unused]] std::string_view text) { return {}; }
std::uint16_t text_to_word([[maybe_unused]] std::string_view text) { return {}; }
Text<128> insert_commas([[maybe_unused]] std::string_view number) { return {}; }
Text<4> word_to_hex([[maybe_unused]] std::uint16_t n) { return {}; }
Text<2> two_digits([[maybe_unused]] int n) { return {}; }
bool bit_test([[maybe_unused]] std::uint8_t a, [[maybe_unused]] std::uint8_t b) { return {}; }

}  // namespace zorvane
