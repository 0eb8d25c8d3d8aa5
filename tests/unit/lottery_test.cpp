#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/games.h"

namespace {

int matches(const std::string& entry, const std::string& draw) {
    int n = 0;
    for (char c : entry) n += kairon::digit_in_draw(c, draw) ? 1 : 0;
    return n;
}

TEST(Lottery, MatchesCountEveryPositionOnItsOwn) {
    struct Case {
        const char* entry;
        const char* draw;
        int matches;
    } cases[] = {
        {"123456", "305128", 4},  // 1, 2, 3 and 5 occur in the draw
        {"888888", "305128", 6},  // one 8 in the draw matches every position
        {"888888", "305120", 0}, {"999999", "012345", 0},  // 9 is never drawn
        {"ab c 1", "111111", 1},                           // letters and blanks never match
    };
    for (const Case& c : cases) EXPECT_EQ(matches(c.entry, c.draw), c.matches) << c.entry;
}

TEST(Lottery, PrizeTable) {
    const int prizes[] = {0, 5, 7, 10, 13, 15, 30};
    for (int m = 0; m <= 6; ++m) EXPECT_EQ(kairon::lottery_prize(m), prizes[m]);
    EXPECT_EQ(kairon::lottery_prize(7), 0);
    EXPECT_EQ(kairon::lottery_prize(-1), 0);
}

TEST(RandomGenerator, StaysInRangeAndRepeatsFromTheSameSeed) {
    kairon::random_seed(12345);
    int first[8];
    for (int& v : first) {
        v = kairon::random_below(4);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 3);
    }
    kairon::random_seed(12345);
    for (int v : first) EXPECT_EQ(kairon::random_below(4), v);
    EXPECT_EQ(kairon::random_below(0), 0);
    EXPECT_EQ(kairon::random_below(-5), 0);
    bool seen[9] = {};
    for (int i = 0; i < 2000; ++i) seen[kairon::random_below(9)] = true;
    for (bool s : seen) EXPECT_TRUE(s);  // every digit 0..8 can be drawn
}

// The draw from a word, over every 16-bit word: each value of 0..n-1 comes from equally many
// words, and only the words of the short stretch (2^16 mod n of them) are drawn again.
TEST(RandomGenerator, EveryValueIsEquallyLikely) {
    for (int n : {1, 2, 3, 4, 7, 9, 10, 100, 1000, 30000, 32767}) {
        std::vector<int> count(static_cast<std::size_t>(n));
        int redrawn = 0;
        for (std::uint32_t w = 0; w <= 0xFFFF; ++w) {
            const std::optional<int> v = kairon::uniform_value(static_cast<std::uint16_t>(w), n);
            if (!v) {
                ++redrawn;
                continue;
            }
            ASSERT_GE(*v, 0);
            ASSERT_LT(*v, n);
            ++count[static_cast<std::size_t>(*v)];
        }
        EXPECT_EQ(redrawn, 65536 % n) << n;
        for (int c : count) EXPECT_EQ(c, 65536 / n) << n;
    }
}

}  // namespace
