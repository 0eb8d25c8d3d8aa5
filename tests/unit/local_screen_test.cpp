#include "zorvane/screen/local_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/startup.h"

using namespace zorvane;
using testing_support::FakeDevice;

namespace {

class LocalScreenTest : public ::testing::Test {
protected:
    FakeDevice dev;
    void SetUp() override {
        testing_support::reset_door_state();
        unsetenv("PCB");
        unsetenv("OVCRT");
        local_screen_init();
    }
    void TearDown() override {
        unsetenv("PCB");
        unsetenv("OVCRT");
    }
};

struct CursorCase {
    const char* name;
    std::vector<std::string> writes;
    int x, y;
    int attribute;  // -1: not looked at
};

// The cursor and attribute follow the bytes as the screen acts on them.
TEST_F(LocalScreenTest, CursorAndAttributeFollowWhatIsWritten) {
    const CursorCase cases[] = {
        {"text", {"abc"}, 4, 1, -1},
        {"carriage return", {"abc\r"}, 1, 1, -1},
        {"line feed keeps the column", {"ab\n"}, 3, 2, -1},
        {"backspace", {"ab\b\b\b"}, 1, 1, -1},
        {"wrap at the right edge", {std::string(80, 'x')}, 1, 2, -1},
        {"a long run wraps twice", {"ab" + std::string(161, 'x')}, 4, 3, -1},
        {"wrap on the bottom row scrolls", {"\x1b[25;79H" + std::string(83, 'x')}, 2, 25, -1},
        {"runs between controls", {"abc\bd\r\nxy\a" + std::string(79, 'z')}, 2, 3, -1},
        {"bell takes no room", {"\a\a"}, 1, 1, -1},
        // Long runs are looked at eight bytes at a time: controls that show or act within them.
        {"shown controls in a long run",
         {"abcdefgh\t\x0b\x0cijklmnopqrstuvwxyz\bz\a1234567"},
         37,
         1,
         -1},
        {"a CR late in a long run", {"0123456789abcdefghij\rxy"}, 3, 1, -1},
        {"position", {"\x1b[10;20H"}, 20, 10, -1},
        {"home", {"abc\x1b[H"}, 1, 1, -1},
        {"column only", {"\x1b[;5H"}, 5, 1, -1},
        {"up stops at row 1", {"\n\n\x1b[5A"}, 1, 1, -1},
        {"down past the bottom is ignored", {"\x1b[25;1H\x1b[5B"}, 1, 25, -1},
        {"clear homes", {"ab\n\x1b[2J"}, 1, 1, -1},
        {"save and restore", {"\x1b[3;7H\x1b[s\x1b[10;1H\x1b[u"}, 7, 3, -1},
        {"colour", {"\x1b[1;33;44mX"}, 2, 1, 0x1E},
        {"reset", {"\x1b[1;33;44m\x1b[0m"}, 1, 1, 0x07},
        {"empty colour changes nothing", {"\x1b[1;31m\x1b[m"}, 1, 1, 0x0C},
        {"split over two writes", {"\x1b[1;3", "1mX\x1b[5CY"}, 8, 1, 0x0C},
    };
    for (bool console : {true, false}) {  // headless too: the line editor reads the cursor
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (console ? "" : ", headless"));
            testing_support::reset_door_state();
            dev.console = console;
            local_screen_init();
            for (const auto& w : c.writes) screen_write(w);
            EXPECT_EQ(where_x(), c.x);
            EXPECT_EQ(where_y(), c.y);
            if (c.attribute >= 0) {
                EXPECT_EQ(local_screen.attribute, c.attribute);
            }
        }
    }
}

// The console gets the text written with each change (a console without cells shows it).
TEST_F(LocalScreenTest, TheTextWrittenIsHandedToTheConsole) {
    screen_write_held("\x1b[1;31mred");
    screen_write("\r\n");
    EXPECT_EQ(dev.console_out, "\x1b[1;31mred\r\n");
    dev.console = false;  // headless: nothing is written, the cursor is still followed
    screen_write("abc");
    EXPECT_EQ(dev.console_out, "\x1b[1;31mred\r\n");
    EXPECT_EQ(where_x(), 4);
}

std::string row_text(int row) {
    std::string out;
    for (int c = 1; c <= 80; ++c) out += static_cast<char>(local_screen.screen.cell(c, row).ch);
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

// The screen is the door's own cells: text lands there with its colours whatever the console,
// and the console is handed those cells.
TEST_F(LocalScreenTest, TheCellsHoldTheTextInItsColours) {
    screen_write("ab\x1b[1;33;44mYB\r\n\x1b[0mnext");
    EXPECT_EQ(row_text(1), "abYB");
    EXPECT_EQ(local_screen.screen.cell(1, 1).attr, 0x07);
    EXPECT_EQ(local_screen.screen.cell(3, 1).attr, 0x1E);
    EXPECT_EQ(row_text(2), "next");
    colours_status();
    goto_xy(3, 2);
    clear_to_line_end();
    EXPECT_EQ(row_text(2), "ne");
    EXPECT_EQ(local_screen.screen.cell(80, 2).attr, 0x70);
    EXPECT_EQ(dev.shown.cells, local_screen.screen.cells());
    EXPECT_TRUE(dev.shown.direct);
    EXPECT_EQ(dev.shown.cursor_column, 3);
    hide_cursor();
    EXPECT_FALSE(dev.shown.cursor_visible);
    screen_put("\x1b[2J");  // the screen itself: no sequences, and not the channel's text
    EXPECT_EQ(row_text(2), "ne\x1b[2J");
    EXPECT_EQ(dev.console_out.find("[2J"), std::string::npos);
    dev.console = false;
    const int shows = dev.shows;
    clear_window();  // headless: nothing is handed on, and no cell work is done
    screen_write("\r\nhidden");
    EXPECT_EQ(row_text(1), "abYB");
    EXPECT_EQ(row_text(2), "ne\x1b[2J");
    EXPECT_EQ(where_x(), 7);
    EXPECT_EQ(dev.shows, shows);
}

// A terminal that fails or goes away never ends the caller's call; a LOCAL run, which has no
// other keyboard, ends as if its caller had hung up.
TEST_F(LocalScreenTest, AFailingOrVanishedConsoleLeavesTheDoorHeadless) {
    struct Case {
        const char* name;
        bool local;
        bool fails;  // writes fail; otherwise the console is simply gone
    } cases[] = {
        {"remote, failing", false, true},
        {"remote, gone", false, false},
        {"LOCAL, failing", true, true},
        {"LOCAL, gone", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::reset_door_state();
        dev.console = true;
        dev.console_fails = false;
        dev.console_out.clear();
        run.local_mode = c.local;
        local_screen_init();
        screen_write("before");
        if (c.fails)
            dev.console_fails = true;
        else
            dev.console = false;
        EXPECT_NO_THROW(screen_write("lost"));
        EXPECT_FALSE(local_key_pressed());
        EXPECT_EQ(local_read_key(), 0);
        EXPECT_EQ(run.logoff_pending, c.local);
        dev.console_fails = false;
        dev.console = true;
        screen_write("later");
        EXPECT_EQ(dev.console_out.find("later") != std::string::npos, !c.fails);
        EXPECT_EQ(where_x(), 16);  // the cursor followed all of it
        // Cells are kept only while a console shows them: a failed one is never written again.
        EXPECT_EQ(row_text(1), c.fails ? "beforelost" : "before    later");
    }
}

TEST_F(LocalScreenTest, KeysComeAsTypedWithExtendedKeysAsZeroAndScanCode) {
    EXPECT_FALSE(local_key_pressed());
    dev.sysop_types(std::string("a\0;", 3));
    ASSERT_TRUE(local_key_pressed());
    EXPECT_EQ(local_read_key(), 'a');
    EXPECT_EQ(local_read_key(), 0);
    EXPECT_EQ(local_read_key(), 59);  // F1
    EXPECT_FALSE(local_key_pressed());
    dev.console = false;
    EXPECT_EQ(local_read_key(), 0);  // no console, no key to wait for
}

TEST_F(LocalScreenTest, WindowsAndCursorTargets) {
    main_window(23);
    goto_xy(81, 5);  // outside: the cursor stays
    EXPECT_EQ(where_x(), 1);
    goto_xy(-3, 0);  // below 1 becomes 1
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
    goto_xy(10, 24);
    EXPECT_EQ(where_y(), 1);
    set_window(1, 1, 81, 25);  // refused: the screen has 80 columns
    goto_xy(80, 23);
    EXPECT_EQ(where_x(), 80);
    full_window();
    goto_xy(1, 25);
    EXPECT_EQ(where_y(), 25);
}

TEST_F(LocalScreenTest, StatusColoursShareTheSavedAttribute) {
    colours_status();
    save_attribute();
    EXPECT_EQ(saved_attribute(), 0x70);
    colours_normal();
    EXPECT_EQ(local_screen.attribute, 0x0F);
    restore_attribute();
    EXPECT_EQ(local_screen.attribute, 0x70);
}

TEST_F(LocalScreenTest, BiosWritesKeepTwentyFiveRows) {
    EXPECT_TRUE(local_screen.direct_screen_writes);
    for (const char* name : {"PCB", "OVCRT"}) {
        SCOPED_TRACE(name);
        testing_support::reset_door_state();
        setenv(name, std::string(name) == "PCB" ? "/X /BIO" : "1", 1);
        local_screen_init();
        EXPECT_FALSE(local_screen.direct_screen_writes);
        EXPECT_EQ(local_screen.main_window_rows, 23);
        screen_write("\x1b[2Jplain");
        EXPECT_FALSE(dev.shown.direct);  // the console shows the text in sequence
        unsetenv(name);
    }
    setenv("PCB", "/bio", 1);  // case as written
    local_screen_init();
    EXPECT_TRUE(local_screen.direct_screen_writes);
}

}  // namespace
