// Drawing the door's cells on the sysop's terminal: what changed is drawn, nothing else, in
// the PC's colours and code page 437's glyphs; the plain sequential form for PCB "/BIO".
#include "zorvane/platform/screen_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/platform_test_util.h"
#include "zorvane/platform/code_page.h"
#include "zorvane/platform/real_device.h"
#include "zorvane/platform/terminfo.h"

namespace {

using namespace zorvane::platform;

struct Screen {
    std::vector<ScreenCell> cells = std::vector<ScreenCell>(80 * 25);
    ScreenImage image() {
        ScreenImage i;
        i.cells = cells.data();
        return i;
    }
    void put(int column, int row, std::string_view text, std::uint8_t attr = 0x07) {
        for (char c : text)
            cells[(row - 1) * 80 + (column++ - 1)] = {static_cast<std::uint8_t>(c), attr};
    }
};

bool has(const std::string& out, const std::string& part) {
    return out.find(part) != std::string::npos;
}

TEST(ScreenDisplay, DrawsOnlyWhatChanged) {
    Screen s;
    ScreenDisplay d;
    s.put(1, 1, "hello");
    const std::string first = d.render(s.image());
    EXPECT_TRUE(first.starts_with("\x1b[m\x1b[H\x1b[2J"));  // the first drawing repaints all
    EXPECT_TRUE(has(first, "hello"));
    EXPECT_EQ(d.render(s.image()), "");  // an unchanged screen costs nothing

    s.put(40, 12, "X");
    const std::string change = d.render(s.image());
    EXPECT_TRUE(has(change, "\x1b[12;40HX")) << change;
    EXPECT_LT(change.size(), 20u) << change;

    s.put(3, 1, "LL");  // near the cursor: the cells between are written again, no cursor move
    EXPECT_EQ(d.render(s.image()), "heLL\x1b[1;1H");

    s.put(3, 1, "LL", 0x1E);  // the same letters in another colour are drawn again
    const std::string recoloured = d.render(s.image());
    EXPECT_TRUE(has(recoloured, "LL")) << recoloured;

    d.invalidate();  // a shell wrote over the terminal
    EXPECT_TRUE(d.render(s.image()).starts_with("\x1b[m\x1b[H\x1b[2J"));
}

// An image whose rows lie out of order among its cells (the local screen after a scroll) is
// drawn row by row as its map says, and a scroll draws the rows that changed.
TEST(ScreenDisplay, RowsAreDrawnWhereTheRowMapPutsThem) {
    Screen s;
    std::vector<std::uint8_t> map(255);
    for (int r = 0; r < 255; ++r) map[r] = static_cast<std::uint8_t>(r);
    s.put(1, 1, "first");
    s.put(1, 2, "second");
    ScreenDisplay d;
    ScreenImage image = s.image();
    image.row_map = map.data();
    d.render(image);
    std::swap(map[0], map[1]);  // row 1 now shows the cells of the second
    const std::string out = d.render(image);
    EXPECT_TRUE(has(out, "second")) << out;
    EXPECT_TRUE(has(out, "\x1b[2;1Hfirst")) << out;
    EXPECT_EQ(d.render(image), "");
}

// vt100's entry pads its clear, cursor address and attributes ("$<50>", "$<5>", "$<2>"): the
// padding is taken out, never written as text.
TEST(ScreenDisplay, TerminfoPaddingIsNeverShown) {
    DrawingStrings vt100;
    ASSERT_TRUE(with_terminal_type("vt100", [&] { vt100 = terminal_drawing(); }));
    Screen s;
    s.put(1, 1, "hello", 0x0F);
    s.put(40, 12, "X", 0x8E);
    ScreenDisplay d(vt100);
    std::string out = d.render(s.image());
    s.put(10, 20, "moved");
    out += d.render(s.image()) + d.finish();
    EXPECT_FALSE(has(out, "$<")) << out;
    EXPECT_TRUE(has(out, "\x1b[H\x1b[J")) << out;  // the clear, without its padding
    EXPECT_TRUE(has(out, "\x1b[20;10H")) << out;
}

TEST(ScreenDisplay, ColoursAndBlinkAsThePcAttributeSays) {
    struct Case {
        std::uint8_t attr;
        int colours;
        const char* expected;
    } cases[] = {
        {0x07, 8, "\x1b[m\x1b[37m\x1b[40m"},
        {0x1E, 8, "\x1b[m\x1b[1m\x1b[33m\x1b[44m"},  // bright yellow on blue
        {0x70, 8, "\x1b[m\x1b[30m\x1b[47m"},         // the status colours
        {0xF0, 8, "\x1b[m\x1b[5m\x1b[30m\x1b[47m"},  // blinking
        {0x0C, 16, "\x1b[m\x1b[91m\x1b[40m"},        // bright red as colour 9
        {0x4F, 16, "\x1b[m\x1b[97m\x1b[41m"},
    };
    for (const Case& c : cases) {
        DrawingStrings strings = ansi_drawing();
        strings.colours = c.colours;
        strings.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";  // xterm-256color's
        Screen s;
        s.put(1, 1, "a", c.attr);
        const std::string out = ScreenDisplay(strings).render(s.image());
        EXPECT_TRUE(has(out, std::string(c.expected) + "a")) << int(c.attr) << " " << out;
    }
}

TEST(ScreenDisplay, CodePage437ShowsAsItsGlyphs) {
    Screen s;
    s.put(1, 1, "\xc9\xcd\xbb\xb3\xb0\xdb\x18\x19\x82\x7f", 0x07);
    s.cells[10] = {0, 0x07};
    const std::string out = ScreenDisplay().render(s.image());
    EXPECT_TRUE(has(out, "\u2554\u2550\u2557\u2502\u2591\u2588\u2191\u2193\u00e9\u2302 ")) << out;
    EXPECT_EQ(cp437_byte(U'\u2554'), 0xC9);
    EXPECT_EQ(cp437_byte(U'\u00e9'), 0x82);
    EXPECT_EQ(cp437_byte(U'A'), -1);  // ASCII is its own byte
}

TEST(ScreenDisplay, CursorBellsAndASmallerTerminal) {
    Screen s;
    ScreenDisplay d;
    ScreenImage i = s.image();
    i.cursor_column = 5, i.cursor_row = 3;
    EXPECT_TRUE(d.render(i).ends_with("\x1b[3;5H\x1b[?25h"));
    i.cursor_visible = false;
    i.bells = 2;
    EXPECT_EQ(d.render(i), "\x1b[?25l\a");  // two bells since the last drawing ring once
    EXPECT_EQ(d.render(i), "");

    s.put(60, 20, "far");
    s.put(1, 2, "near");
    const std::string small = d.render(s.image(), 10, 40);  // a resized terminal: repaint
    EXPECT_TRUE(small.starts_with("\x1b[m\x1b[H\x1b[2J"));
    EXPECT_TRUE(has(small, "near"));
    EXPECT_FALSE(has(small, "far"));
    EXPECT_FALSE(has(small, "\x1b[20;"));
}

int count_of(const std::string& s, const std::string& part) {
    int n = 0;
    for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

// The real console: a stream of changes costs a drawing now and then, not one per change, and
// what is left over is drawn when the door waits.
TEST(ScreenDisplay, TheConsoleDrawsWhenTheDoorWaitsAndAtMostFiftyTimesASecond) {
    platform_test::Pty line, console;
    platform_test::Env env{{"COMDEV", line.path}, {"ZORCONSOLE", console.path}};
    auto d = make_real_device();
    ASSERT_TRUE(d->console().present());
    Screen s;
    ScreenImage i = s.image();
    const std::int64_t t0 = platform_test::now_ms();
    for (int n = 0; n < 2000; ++n) {
        s.cells[0].ch = static_cast<std::uint8_t>('a' + n % 26);
        d->console().show(i, "x");
    }
    const std::int64_t took = platform_test::now_ms() - t0;
    s.cells[0].ch = 'Z';
    d->console().show(i, "x");
    const std::string streamed = console.read_master(100);
    EXPECT_LE(count_of(streamed, "\x1b[1;1H"), 2 + took / 20) << took << " ms";
    EXPECT_EQ(streamed.find('Z'), std::string::npos);  // not yet: the door has not waited

    d->wait(d->clock().monotonic_ms() + 100, {false, false, true});
    EXPECT_NE(console.read_master(100).find('Z'), std::string::npos);

    s.cells[0].ch = 'P';
    d->console().show(i, "x");  // text streams: drawn at once, the last drawing is long ago
    EXPECT_NE(console.read_master(100).find('P'), std::string::npos);
    s.cells[0].ch = 'Q';
    d->console().show(i, {});  // a cursor move or the status area: drawn when the door waits
    EXPECT_EQ(console.read_master(50).find('Q'), std::string::npos);
    d->wait(d->clock().monotonic_ms() + 100, {false, false, true});
    EXPECT_NE(console.read_master(100).find('Q'), std::string::npos);

    s.cells[0].ch = 'R';
    d->console().show(i, "x");
    s.cells[0].ch = 'S';
    d->console().show(i, "x");  // too soon after the last drawing: the wait ends early for it
    const std::int64_t w1 = platform_test::now_ms();
    d->wait(d->clock().monotonic_ms() + 2000, {false, false, true});
    EXPECT_LT(platform_test::now_ms() - w1, 500);
    EXPECT_NE(console.read_master(100).find('S'), std::string::npos);
}

TEST(SequentialText, KeepsTextAndColoursDropsCursorAddressing) {
    SequentialText t;
    EXPECT_EQ(t.convert("\x1b[2J\x1b[1;33mHi\x1b[10;5H\xc4\r\n\a\b"), "\x1b[1;33mHi\u2500\r\n\a\b");
    EXPECT_EQ(t.convert("a\x1b[0;3"), "a");  // a colour split between two writes
    EXPECT_EQ(t.convert("1mb\x1b[K"), "\x1b[0;31mb");
}

}  // namespace
