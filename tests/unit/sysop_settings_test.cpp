// KAIRON.INI: the keys of the table, their values and ranges, and the lines refused.
#include "game/sysop_settings.h"

#include <gtest/gtest.h>

namespace {

using kairon::parse_sysop_settings;

TEST(SysopSettings, KeysValuesAndDefaults) {
    // An empty text is accepted and yields the defaults, so an absent key is no error.
    const auto none = parse_sysop_settings("");
    ASSERT_TRUE(none.settings);
    EXPECT_FALSE(kairon::daily_limits_set(*none.settings));
    EXPECT_TRUE(none.settings->lottery);
    EXPECT_EQ(none.settings->ledger, "KAIRON.DB");

    // Mixes CR LF with LF line ends, letter case in names, spacing around "=", and both comment
    // marks.
    const auto r = parse_sysop_settings(
        "; limits for every caller\r\nDaily_Win_Limit = 15\ndaily_loss_limit=0 # no losses\n"
        "daily_plays = none\nlottery = OFF\nledger = /srv/bbs/plays.db\n");
    // Stops here on a refusal, since the lines below dereference the optional.
    ASSERT_TRUE(r.settings) << r.error.what;
    EXPECT_EQ(r.settings->daily_win_limit, 15);
    // Zero is a limit that is set, unlike "none" below, which leaves the optional empty; an empty
    // one would not equal 0.
    EXPECT_EQ(r.settings->daily_loss_limit, 0);
    EXPECT_FALSE(r.settings->daily_plays);
    EXPECT_FALSE(r.settings->lottery);
    EXPECT_EQ(r.settings->ledger, "/srv/bbs/plays.db");
    // The word is recognised in capitals and stored in lower case.
    EXPECT_EQ(parse_sysop_settings("ledger = NONE\n").settings->ledger, "none");
}

TEST(SysopSettings, BadLinesAreNamed) {
    struct Case {
        const char* text;
        // Counted from 1 with blank lines included, so "\n\ndaily_plays 3" gives 3; 0 marks a
        // conflict between keys that no single line causes.
        int line;
        const char* what;
    } bad[] = {
        {"daily_plays = 3\nlotery = on\n", 2, "has an unknown name or a bad value: lotery"},
        {"daily_win_limit = -5\n", 1, "has an unknown name or a bad value: daily_win_limit"},
        {"daily_win_limit = 32768\n", 1, "has an unknown name or a bad value: daily_win_limit"},
        {"daily_plays = 2.5\n", 1, "has an unknown name or a bad value: daily_plays"},
        {"lottery = yes please\n", 1, "has an unknown name or a bad value: lottery"},
        {"ledger =\n", 1, "has an unknown name or a bad value: ledger"},
        {"\n\ndaily_plays 3\n", 3, "is not \"name = value\""},
        {"daily_plays = 3\nledger = none\n", 0, "daily limits need a ledger (ledger = none)"},
    };
    for (const Case& c : bad) {
        const auto r = parse_sysop_settings(c.text);
        // One bad line refuses the whole text, even after a good "daily_plays = 3".
        EXPECT_FALSE(r.settings) << c.text;
        EXPECT_EQ(r.error.line, c.line) << c.text;
        EXPECT_EQ(r.error.what, c.what) << c.text;
    }
}

}  // namespace
