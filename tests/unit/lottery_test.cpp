#include <gtest/gtest.h>

#include <string>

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
        {"888888", "305120", 0},
        {"999999", "012345", 0},  // 9 is never drawn
        {"ab c 1", "111111", 1},  // letters and blanks never match
    };
    for (const Case& c : cases) EXPECT_EQ(matches(c.entry, c.draw), c.matches) << c.entry;
}

TEST(Lottery, PrizeTable) {
    const int prizes[] = {0, 5, 7, 10, 13, 15, 30};
    for (int m = 0; m <= 6; ++m) EXPECT_EQ(kairon::lottery_prize(m), prizes[m]);
    EXPECT_EQ(kairon::lottery_prize(7), 0);
    EXPECT_EQ(kairon::lottery_prize(-1), 0);
}

TEST(RandomGenerator, StaysInRangeAndRepeatsFromTheFixedSeed) {
    kairon::random_reset();
    int first[8];
    for (int& v : first) {
        v = kairon::random_below(4);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 3);
    }
    kairon::random_reset();
    for (int v : first) EXPECT_EQ(kairon::random_below(4), v);
    EXPECT_EQ(kairon::random_below(0), 0);
    EXPECT_EQ(kairon::random_below(-5), 0);
    bool seen[9] = {};
    for (int i = 0; i < 2000; ++i) seen[kairon::random_below(9)] = true;
    for (bool s : seen) EXPECT_TRUE(s);  // every digit 0..8 can be drawn
}

}  // namespace
