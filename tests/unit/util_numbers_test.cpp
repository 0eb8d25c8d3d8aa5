/*
 * Pins the conversions between numbers and their texts, and between real values and the 4- and
 * 8-byte MBF layout. Most tests are tables of input and expected result, chosen at the edges:
 * rounding, overflow, signs and empty text. Overflow has two outcomes here: a value too large for
 * 32 bits becomes 0, while the 16-bit readers wrap. The MBF tests first read hand-made bytes, then
 * check the writers against such bytes and by reading back what they wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "zorvane/util/mbf.h"
#include "zorvane/util/numbers.h"

using namespace zorvane;

TEST(UtilNumbers, IntegerTexts) {
    EXPECT_EQ(int_to_text(-32768).view(), "-32768");
    EXPECT_EQ(word_to_text(65535).view(), "65535");
    EXPECT_EQ(long_to_text(-1234567).view(), "-1234567");
    EXPECT_EQ(long_to_text(123456789).view(), "123456789");  // shown whole
    EXPECT_EQ(long_to_text(-12345678).view(), "-12345678");
    EXPECT_EQ(long_to_text(-2147483647 - 1).view(), "-2147483648");
    EXPECT_EQ(word_to_hex(0).view(), "0000");
    EXPECT_EQ(word_to_hex(0x0A1F).view(), "0A1F");
    EXPECT_EQ(word_to_hex(0xBEEF).view(), "BEEF");
    EXPECT_EQ(two_digits(5).view(), "05");
    EXPECT_EQ(two_digits(105).view(), "05");  // years past 1999 as year - 1900
    // The second argument is a mask, not a bit number: 0x12 has the bits 0x10 and 0x02 set, and
    // shares none with 0x21.
    EXPECT_TRUE(bit_test(0x12, 0x02));
    EXPECT_FALSE(bit_test(0x12, 0x21));
}

// The width is a minimum, filled with blanks on the left, so 1234.5 at width 2 still shows four
// digits. The cut to 20 characters comes after the filling and keeps the front: at width 40 the 7
// itself is lost.
TEST(UtilNumbers, RealToText) {
    struct Case {
        double value;
        int width, decimals;
        std::string_view text;
    } cases[] = {
        {2.5, 0, 0, "3"},  // rounded half away from zero, not to even
        {-2.5, 0, 0, "-3"},
        {30.0, 5, 0, "   30"},
        {3.14159, 8, 2, "    3.14"},
        {0.05, 0, 1, "0.1"},
        {-0.4, 0, 0, "0"},  // no "-0"
        {0.004, 0, 2, "0.00"},
        {1234.5, 2, 0, "1235"},
        {1e30, 0, 0, "10000000000000000198"},  // cut to 20 characters
        {7.0, 40, 0, "                    "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(real_to_text(c.value, c.width, c.decimals).view(), c.text) << c.value;
}

// A minus sign is skipped like any other non-digit, so the result is never negative in these
// cases: "-12 a3" gives 123.
TEST(UtilNumbers, TextToLongKeepsOnlyDigits) {
    struct Case {
        std::string text;
        std::int32_t value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"12,345", 12345},
        {"-12 a3", 123},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"99999999999", 0},
        {"000000000000000042", 42},
        {std::string(128, ' ') + "7", 0},  // only the first 128 characters count
        {std::string(127, ' ') + "7", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(text_to_long(c.text), c.value) << c.text;
    EXPECT_EQ(text_to_int("40000"), -25536);  // the low 16 bits
    EXPECT_EQ(text_to_word("70000"), 4464);
}

// Groups are counted from the end of the digits, not of the text: in "12345k" the suffix stays
// outside the count, and a leading minus gets no comma after it.
TEST(UtilNumbers, InsertCommas) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"100", "100"},
        {"999", "999"},
        {"1000", "1,000"},
        {"1234567", "1,234,567"},
        {"-100", "-100"},
        {"-1000", "-1,000"},
        {"-123456", "-123,456"},
        {"123k", "123k"},
        {"12345k", "12,345k"},
        {"", ""},
        {"-", "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(insert_commas(c.in).view(), c.out) << c.in;
}

namespace {

// Lowest mantissa byte first; b[3] is the exponent, and the top bit of b[2] is the sign, standing
// where the mantissa's implied leading 1 would be.
struct Single {
    std::uint8_t b[4];
};
struct Double {
    std::uint8_t b[8];
};

}  // namespace

// For 3.75 the exponent 0x82 means 2 to the power 2, and 0x70 with its implied top bit is 0xF0, or
// 0.9375 of one; 0.9375 * 4 = 3.75.
TEST(UtilMbf, SingleValues) {
    struct Case {
        Single bytes;
        double value;
        std::int32_t whole;
    } cases[] = {
        {{{0x00, 0x00, 0x70, 0x82}}, 3.75, 3},
        {{{0x00, 0x00, 0xF0, 0x82}}, -3.75, -3},  // toward zero
        {{{0x00, 0x00, 0x00, 0x81}}, 1.0, 1},
        {{{0x12, 0x34, 0x56, 0x00}}, 0.0, 0},  // exponent 0 is zero
        {{{0x00, 0x00, 0x00, 0x9F}}, 1073741824.0, 1073741824},
        {{{0x00, 0x00, 0x00, 0xA0}}, 2147483648.0, 0},   // does not fit
        {{{0x00, 0x00, 0x80, 0xA0}}, -2147483648.0, 0},  // below -2147483646
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mbf_single_to_real(c.bytes.b), c.value);
        EXPECT_EQ(mbf_single_to_long(c.bytes.b), c.whole) << c.value;
    }
    Single s{{0x00, 0x50, 0x1A, 0x8B}};  // 1234.5
    // The text rounds the half up, where the whole-number reader would drop it.
    EXPECT_EQ(mbf_single_to_text(s.b).view(), "1235");
    real_to_mbf_single(1e12, s.b);
    EXPECT_EQ(mbf_single_to_long(s.b), 0);
}

TEST(UtilMbf, DoubleDropsTwoLowestMantissaBytes) {
    Double one_and_crumbs{{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}};
    EXPECT_EQ(mbf_double_to_real(one_and_crumbs.b), 1.0);
    Double next_up{{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x81}};
    // The lowest bit of the third byte is the smallest step still read, which leaves 40 bits of
    // mantissa.
    EXPECT_EQ(mbf_double_to_real(next_up.b), 1.0 + std::ldexp(1.0, -39));
    Double minus_big{{0, 0, 0, 0, 0, 0, 0x80, 0xA0}};  // -2^31 fits a signed 32-bit number
    // The single reader gives 0 for this same value; the two have different lower limits.
    EXPECT_EQ(mbf_double_to_long(minus_big.b), INT32_MIN);
    Double plus_big{{0, 0, 0, 0, 0, 0, 0x00, 0xA0}};
    EXPECT_EQ(mbf_double_to_long(plus_big.b), 0);
    Double minus_ten_and_a_half{{0, 0, 0, 0, 0, 0, 0xA8, 0x84}};
    EXPECT_EQ(mbf_double_to_long(minus_ten_and_a_half.b), -10);
}

TEST(UtilMbf, WritersProduceTheLayoutAndRoundTrip) {
    std::uint8_t s[4];
    real_to_mbf_single(-3.75, s);
    const std::uint8_t minus_3_75[4] = {0x00, 0x00, 0xF0, 0x82};
    EXPECT_TRUE(std::equal(s, s + 4, minus_3_75));
    std::uint8_t d[8];
    real_to_mbf_double(1.5, d);
    const std::uint8_t one_and_a_half[8] = {0, 0, 0, 0, 0, 0, 0x40, 0x81};
    EXPECT_TRUE(std::equal(d, d + 8, one_and_a_half));
    real_to_mbf_double(0.0, d);
    // Only the exponent byte matters, since an exponent of 0 reads as zero whatever the mantissa
    // holds.
    EXPECT_EQ(d[7], 0);

    // Values of at most 40 significant bits survive the double exactly; others lose at most
    // the dropped bytes. The single rounds to 24 bits.
    for (double v : {123456.78125, -0.1, 1e12, 3.0e-30, -987654321.0}) {
        real_to_mbf_double(v, d);
        EXPECT_NEAR(mbf_double_to_real(d), v, std::fabs(v) * std::ldexp(1.0, -39)) << v;
        real_to_mbf_single(v, s);
        EXPECT_NEAR(mbf_single_to_real(s), v, std::fabs(v) * std::ldexp(1.0, -24)) << v;
    }
    real_to_mbf_double(123456.78125, d);
    EXPECT_EQ(mbf_double_to_real(d), 123456.78125);
    real_to_mbf_single(1.99999999, s);  // rounds up into the next exponent
    // The carry out of the mantissa has to raise the exponent; without that the value would read
    // back as 1.0.
    EXPECT_EQ(mbf_single_to_real(s), 2.0);
}
