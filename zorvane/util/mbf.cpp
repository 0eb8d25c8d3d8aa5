// Microsoft Binary Format reals: (1 + fraction) x 2^(exponent - 129), the sign in the top bit
// of the highest mantissa byte, an exponent byte of 0 meaning zero.
#include "zorvane/util/mbf.h"

#include <cmath>

#include "zorvane/util/numbers.h"

namespace zorvane {

namespace {

// The value of a mantissa of `bytes` bytes (sign bit included) and its exponent byte.
double mbf_value(const std::uint8_t* mantissa, int bytes, std::uint8_t exponent) {
    if (exponent == 0) return 0.0;
    std::uint64_t bits = mantissa[bytes - 1] & 0x7Fu;
    for (int i = bytes - 2; i >= 0; --i) bits = (bits << 8) | mantissa[i];
    int fraction_bits = bytes * 8 - 1;
    bits |= std::uint64_t{1} << fraction_bits;  // the hidden leading 1
    double value = std::ldexp(static_cast<double>(bits), exponent - 129 - fraction_bits);
    return (mantissa[bytes - 1] & 0x80u) ? -value : value;
}

// Writes value into `bytes` mantissa bytes and the exponent byte after them.
void mbf_store(double value, std::uint8_t* out, int bytes) {
    for (int i = 0; i <= bytes; ++i) out[i] = 0;
    if (!std::isfinite(value) || value == 0.0) return;
    int exp2 = 0;
    double m = std::frexp(std::fabs(value), &exp2);  // 0.5 <= m < 1
    int fraction_bits = bytes * 8 - 1;
    // Rounded to the mantissa; exact for the 8-byte form (56 bits hold a double's 53).
    auto bits = static_cast<std::uint64_t>(std::round(std::ldexp(m, fraction_bits + 1)));
    if (bits >> (fraction_bits + 1)) {  // rounding carried into the next power of two
        bits >>= 1;
        ++exp2;
    }
    int exponent = exp2 + 128;
    if (exponent < 1) return;  // too small: zero
    if (exponent > 255) {      // too large: the largest value
        exponent = 255;
        bits = ~std::uint64_t{0};
    }
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    out[bytes - 1] = static_cast<std::uint8_t>((out[bytes - 1] & 0x7Fu) | (value < 0 ? 0x80u : 0));
    out[bytes] = static_cast<std::uint8_t>(exponent);
}

}  // namespace

double mbf_single_to_real(const std::uint8_t bytes[4]) { return mbf_value(bytes, 3, bytes[3]); }

std::int32_t mbf_single_to_long(const std::uint8_t bytes[4]) {
    double whole = std::trunc(mbf_single_to_real(bytes));
    if (whole < -2147483646.0 || whole > 2147483647.0) return 0;
    return static_cast<std::int32_t>(whole);
}

Text<10> mbf_single_to_text(const std::uint8_t bytes[4]) {
    return real_to_text(mbf_single_to_real(bytes), 0, 0);
}

// Only the five highest mantissa bytes count: bytes 0 and 1 are dropped.
double mbf_double_to_real(const std::uint8_t bytes[8]) { return mbf_value(bytes + 2, 5, bytes[7]); }

std::int32_t mbf_double_to_long(const std::uint8_t bytes[8]) {
    double whole = std::trunc(mbf_double_to_real(bytes));
    if (whole < -2147483648.0 || whole > 2147483647.0) return 0;
    return static_cast<std::int32_t>(whole);
}

void real_to_mbf_double(double value, std::uint8_t bytes[8]) { mbf_store(value, bytes, 7); }
void real_to_mbf_single(double value, std::uint8_t bytes[4]) { mbf_store(value, bytes, 3); }

}  // namespace zorvane
