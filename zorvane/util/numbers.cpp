// Number formatting and conversion.
#include "zorvane/util/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zorvane {

namespace {

template <std::size_t N, typename Int>
Text<N> decimal_text(Int n) {
    // Room for the longest 64-bit value, 20 characters with its sign; to_chars writes no
    // terminator, so the length comes from the end pointer.
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return Text<N>(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

// Digits of a non-negative whole number held in a double (below 2^63).
std::string whole_digits(double r) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(r)).ptr;
    return std::string(buf, end);
}

// Fixed-point digits of |value| with `decimals` places, rounded half away from zero.
std::string fixed_digits(double magnitude, int decimals) {
    double scaled = magnitude * std::pow(10.0, decimals);
    // The limit lies just under 2^53, where a double still holds each whole number exactly and the
    // cast to long long fits.
    if (!(scaled < 9.0e15)) {
        // Beyond exact whole numbers the printf rounding is as good as any.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, magnitude);
        return buf;
    }
    std::string digits = whole_digits(std::round(scaled));
    if (decimals == 0) return digits;
    auto d = static_cast<std::size_t>(decimals);
    // Zeros in front leave one digit before the point: 0.05 with 2 places scales to "5", becomes
    // "005" and then "0.05".
    if (digits.size() <= d) digits.insert(0, d + 1 - digits.size(), '0');
    digits.insert(digits.size() - d, 1, '.');
    return digits;
}

}  // namespace

Text<8> int_to_text(std::int16_t n) { return decimal_text<8>(n); }
Text<8> word_to_text(std::uint16_t n) { return decimal_text<8>(n); }
Text<11> long_to_text(std::int32_t n) { return decimal_text<11>(n); }

Text<20> real_to_text(double value, int width, int decimals) {
    if (!std::isfinite(value)) value = 0;
    decimals = std::clamp(decimals, 0, 20);
    std::string digits = fixed_digits(std::fabs(value), decimals);
    // A value that rounds to zero loses its sign: -0.004 with 2 places gives "0.00".
    bool all_zero = digits.find_first_not_of("0.") == std::string::npos;
    if (value < 0 && !all_zero) digits.insert(0, 1, '-');
    if (width > 0 && digits.size() < static_cast<std::size_t>(width))
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
    return Text<20>(digits);
}

std::int32_t text_to_long(std::string_view text) {
    text = text.substr(0, 128);
    std::int64_t value = 0;
    for (char c : text) {
        // Anything but a digit is skipped, signs and points too: "-12" gives 12 and "1.50" gives
        // 150.
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit sum cannot overflow however long the text is.
        if (value > INT32_MAX) return 0;
    }
    return static_cast<std::int32_t>(value);
}

std::int16_t text_to_int(std::string_view text) {
    // Keeps the low 16 bits as a signed number: "40000" gives -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(text_to_long(text) & 0xFFFF));
}

std::uint16_t text_to_word(std::string_view text) {
    return static_cast<std::uint16_t>(text_to_long(text) & 0xFFFF);
}

Text<128> insert_commas(std::string_view number) {
    Text<128> result = number;
    std::size_t lead = result.starts_with("-") ? 1 : 0;
    std::size_t n = result.size() - lead;
    // A closing "k" is not counted as a digit: "1234k" becomes "1,234k".
    if (n > 0 && result.ends_with("k")) --n;
    // Works from the right, so the places still to come do not shift: "-1234567" gets its commas
    // at 5, then at 2.
    while (n > 3) {
        n -= 3;
        result.insert(lead + n, ",");
    }
    return result;
}

Text<4> word_to_hex(std::uint16_t n) {
    static constexpr char hex[] = "0123456789ABCDEF";
    Text<4> t;
    for (int shift = 12; shift >= 0; shift -= 4) t += hex[(n >> shift) & 0xF];
    return t;
}

Text<2> two_digits(int n) {
    // Negating as unsigned keeps the lowest int defined.
    unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    Text<2> t;
    // Hundreds drop out, so date_text turns year 2024, passed as 124, into "24".
    t += static_cast<char>('0' + (u / 10) % 10);
    t += static_cast<char>('0' + u % 10);
    return t;
}

bool bit_test(std::uint8_t a, std::uint8_t b) { return (a & b) != 0; }

}  // namespace zorvane
