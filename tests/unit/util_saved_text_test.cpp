#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zorvane/util/saved_text.h"

using namespace zorvane;

TEST(UtilSavedText, SaveAppendAndFree) {
    SavedText s;
    EXPECT_FALSE(s.saved());
    savestr(s, "");
    EXPECT_TRUE(s.saved());  // the empty text is something saved
    EXPECT_EQ(s.view(), "");
    append_saved(s, "abc");
    append_saved(s, std::string(200, 'x'));  // the new piece is cut to 128
    EXPECT_EQ(s.view(), "abc" + std::string(128, 'x'));
    append_saved(s, std::string(200, 'y'));  // the whole is cut to 255
    EXPECT_EQ(s.view().size(), 255u);
    savestr(s, s.view().substr(3, 5));  // a piece of the old text survives its release
    EXPECT_EQ(s.view(), "xxxxx");
    free_str(s);
    EXPECT_FALSE(s.saved());
    free_str(s);
    EXPECT_FALSE(s.saved());
}

TEST(UtilSavedText, EnvIsOn) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"on", true},   {"On", true},   {"ON", true},
                 {"ON ", false}, {"OFF", false}, {"", false}};
    for (const Case& c : cases) {
        setenv("ZOR_TEST_SWITCH", c.value, 1);
        EXPECT_EQ(env_is_on("ZOR_TEST_SWITCH"), c.on) << '"' << c.value << '"';
    }
    unsetenv("ZOR_TEST_SWITCH");
    EXPECT_FALSE(env_is_on("ZOR_TEST_SWITCH"));
}
