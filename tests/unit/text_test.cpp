/*
 * Shows how a text of fixed capacity behaves at its limit: what doesn't fit is dropped from the
 * end without an error, and later edits work on what was kept.
 */
#include "zorvane/util/text.h"

#include <gtest/gtest.h>

using zorvane::Text;

TEST(Text, CutsSilentlyOnEveryAssignmentAndAppend) {
    Text<5> t = "abcdefgh";
    EXPECT_EQ(t.view(), "abcde");
    t = "ab";
    t += "cdefg";
    EXPECT_EQ(t.view(), "abcde");
    t += 'x';
    EXPECT_EQ(t.view(), "abcde");
    Text<3> small = t;
    EXPECT_EQ(small.view(), "abc");
}

TEST(Text, EraseInsertAndCut) {
    Text<6> t = "abcdef";
    t.erase(1, 2);
    EXPECT_EQ(t.view(), "adef");
    // Inserting after "a" would give "aXYZdef", seven characters for six places.
    t.insert(1, "XYZ");
    EXPECT_EQ(t.view(), "aXYZde");  // the tail beyond capacity is lost
    t.cut(2);
    EXPECT_EQ(t.view(), "aX");
    EXPECT_STREQ(t.c_str(), "aX");
}
