#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "zorvane/screen/ansi_interpreter.h"
#include "zorvane/screen/screen_model.h"

namespace {

using zorvane::AnsiInterpreter;
using zorvane::ScreenModel;

std::string row_text(const ScreenModel& s, int row) {
    std::string out;
    for (int c = 1; c <= ScreenModel::columns; ++c) out += static_cast<char>(s.cell(c, row).ch);
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

struct Fixture {
    ScreenModel screen{25};
    std::uint8_t attribute = 0x07;
    AnsiInterpreter ansi;
    Fixture() { screen.set_window(1, 1, 80, 23); }
    void feed(std::string_view bytes) { ansi.feed(screen, attribute, bytes); }
    void write(std::string_view text) { screen.write(text, attribute); }
};

TEST(AnsiInterpreter, CursorSequences) {
    struct Case {
        const char* bytes;
        int x, y;
    } cases[] = {
        {"\x1b[10;20H", 20, 10},
        {"\x1b[H", 1, 1},
        {"\x1b[;5H", 5, 1},
        {"\x1b[3;1H\x1b[5A", 1, 1},    // up stops at row 1
        {"\x1b[23;1H\x1b[5B", 1, 23},  // down past the bottom: ignored
        {"\x1b[1;78H\x1b[5C", 78, 1},  // right past the edge: ignored
        {"\x1b[1;3H\x1b[9D", 1, 1},    // left stops at column 1
        {"\x1b[5;6H\x1b[s\x1b[1;1H\x1b[u", 6, 5},
        {"\x1b[5;6H\x1b[300;5H", 6, 5},  // 300 wraps to 44: outside the window, ignored
    };
    for (const Case& c : cases) {
        Fixture f;
        f.feed(c.bytes);
        EXPECT_EQ(f.screen.where_x(), c.x) << c.bytes + 1;
        EXPECT_EQ(f.screen.where_y(), c.y) << c.bytes + 1;
    }
}

TEST(AnsiInterpreter, Colours) {
    struct Case {
        const char* bytes;
        std::uint8_t start, attribute;
        bool monochrome;
    } cases[] = {
        {"\x1b[1;33;44m", 0x07, 0x1E, false}, {"\x1b[1;33;44m\x1b[0m", 0x07, 0x07, false},
        {"\x1b[m", 0x1E, 0x1E, false},  // no parameters: not a reset
        {"\x1b[0;33;44m", 0x07, 0x10, true},  {"\x1b[5;31m", 0x07, 0x84, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.attribute = c.start;
        f.ansi.take_colours_from(c.start);
        f.ansi.monochrome = c.monochrome;
        f.feed(c.bytes);
        EXPECT_EQ(f.attribute, c.attribute) << c.bytes + 1;
    }
}

// A colour sequence met again after monochrome was switched gives the new mode's colours.
TEST(AnsiInterpreter, SameColourSequenceFollowsMonochrome) {
    Fixture f;
    for (const bool mono : {false, true, false}) {
        f.ansi.monochrome = mono;
        f.feed("\x1b[0;33;44m");
        EXPECT_EQ(f.attribute, mono ? 0x10 : 0x16) << mono;
    }
}

TEST(AnsiInterpreter, SequenceSplitAcrossWritesAndTextAroundSequences) {
    Fixture f;
    f.feed("ab\x1b[1;3");
    f.feed("1mRED\x1b[0mgrey\x1b[1;32mgreen");
    EXPECT_EQ(row_text(f.screen, 1), "abREDgreygreen");
    EXPECT_EQ(f.screen.cell(3, 1).attr, 0x0C);  // bright red
    EXPECT_EQ(f.screen.cell(6, 1).attr, 0x07);
    EXPECT_EQ(f.screen.cell(10, 1).attr, 0x0A);  // bright green
}

TEST(AnsiInterpreter, ClearsAndUnknownSequencesDoNoHarm) {
    Fixture f;
    f.feed("hello\r\nworld");
    f.feed("\x1b[1;3H\x1b[K");
    EXPECT_EQ(row_text(f.screen, 1), "he");
    f.feed("\x1b[?25l\x1b[=7hX");
    EXPECT_EQ(row_text(f.screen, 1), "heX");
    f.feed("\x1b[J");
    EXPECT_EQ(row_text(f.screen, 2), "");
    EXPECT_EQ(f.screen.where_x(), 1);
    EXPECT_EQ(f.screen.where_y(), 1);
}

TEST(ScreenModel, WrapsAndScrollsInsideTheWindowOnly) {
    Fixture f;
    f.write(std::string(80, 'x'));
    EXPECT_EQ(f.screen.where_x(), 1);  // the PC wraps at once
    EXPECT_EQ(f.screen.where_y(), 2);
    f.screen.set_window(1, 24, 80, 25);
    f.write("STATUS");
    f.screen.set_window(1, 1, 80, 23);
    f.screen.goto_xy(1, 23);
    f.write("last\r\nnew");
    EXPECT_EQ(row_text(f.screen, 22), "last");
    EXPECT_EQ(row_text(f.screen, 23), "new");
    EXPECT_EQ(row_text(f.screen, 24), "STATUS");  // the status rows do not scroll
    f.write("\b\bZ\a");
    EXPECT_EQ(row_text(f.screen, 23), "nZw");
    EXPECT_EQ(f.screen.bells, 1);
}

// A window of whole rows scrolls by handing its top row round to the bottom: after many more
// lines than the screen has rows the window shows the last ones in order, the rows outside it
// keep theirs, and a new height (which puts the rows back in order) keeps the text.
TEST(ScreenModel, ScrollingWholeRowsKeepsEveryRowInItsPlace) {
    Fixture f;
    f.screen.set_window(1, 24, 80, 25);
    f.write("STATUS\r\nFLAGS");
    f.screen.set_window(1, 1, 80, 23);
    for (int n = 1; n <= 100; ++n) f.write("line " + std::to_string(n) + (n < 100 ? "\r\n" : ""));
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(row_text(f.screen, row), "line " + std::to_string(77 + row)) << row;
    EXPECT_EQ(row_text(f.screen, 24), "STATUS");
    EXPECT_EQ(row_text(f.screen, 25), "FLAGS");
    f.write("\r\n");  // the new bottom row is blank, in the attribute of the text
    EXPECT_EQ(row_text(f.screen, 23), "");
    EXPECT_EQ(f.screen.cell(1, 23).attr, 0x07);

    f.screen.reshape(30, 2);  // two rows move out at the top
    EXPECT_EQ(row_text(f.screen, 1), "line 81");
    EXPECT_EQ(row_text(f.screen, 20), "line 100");
    EXPECT_EQ(row_text(f.screen, 22), "STATUS");
    EXPECT_EQ(row_text(f.screen, 24), "");
    f.screen.set_window(1, 1, 80, 21);
    f.screen.goto_xy(1, 21);
    f.write("\r\nafter");
    EXPECT_EQ(row_text(f.screen, 1), "line 82");
    EXPECT_EQ(row_text(f.screen, 21), "after");
    EXPECT_EQ(row_text(f.screen, 22), "STATUS");
}

// Text in a window narrower than the screen wraps at its edge, a piece a row, and scrolls only
// the window's columns; the cells outside it and their colours stay.
TEST(ScreenModel, LongTextWrapsPieceByPieceInANarrowWindow) {
    Fixture f;
    f.write(std::string(80, '.'));
    f.write(std::string(80, '.'));
    f.write(std::string(80, '.'));
    f.screen.set_window(11, 1, 20, 3);
    f.attribute = 0x1E;
    f.write("0123456789abcdefghijABCDEFGHIJklmnopqrstuv\twx");  // five rows' worth
    const std::string left(10, '.'), right(60, '.');
    EXPECT_EQ(row_text(f.screen, 1), left + "ABCDEFGHIJ" + right);
    EXPECT_EQ(row_text(f.screen, 2), left + "klmnopqrst" + right);
    EXPECT_EQ(row_text(f.screen, 3), left + "uv\twx     " + right);
    EXPECT_EQ(f.screen.where_x(), 6);
    f.write("\r\n");
    EXPECT_EQ(row_text(f.screen, 2), left + "uv\twx     " + right);
    EXPECT_EQ(row_text(f.screen, 3), left + std::string(10, ' ') + right);
    EXPECT_EQ(f.screen.cell(11, 1).attr, 0x1E);
    EXPECT_EQ(f.screen.cell(10, 1).attr, 0x07);
    EXPECT_EQ(f.screen.cell(21, 3).attr, 0x07);
    f.screen.goto_xy(4, 1);
    f.screen.clear_to_line_end(0x70);
    EXPECT_EQ(row_text(f.screen, 1), left + "klm" + std::string(7, ' ') + right);
    EXPECT_EQ(f.screen.cell(20, 1).attr, 0x70);
    EXPECT_EQ(f.screen.cell(21, 1).attr, 0x07);
}

// Whatever the pieces a text arrives in, and whether the cells are kept or only the cursor
// follows, the cursor, the colours, the bells and (kept) the cells come out the same: the
// eight-bytes-at-a-time scan must stop exactly where one byte at a time does.
TEST(AnsiInterpreter, PiecesAndHeadlessAgreeWithOneByteAtATime) {
    const std::string glyphs = "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF";
    const std::string cases[] = {
        "plain text long enough for several words at once\r\n",
        "\x1b[1;31m" + glyphs + "0001 \x1b[0mthe quick brown fox\x1b[1;37m" + glyphs + "\r\n",
        "abcdefg\x1b[32mhijklmnop\x1b[44;1mq\r\n\n\n",
        "shown \x0e\x0f\x10\x1a\x1c\x1f controls\x0b\x0c\x01 and\ttabs\x1a!",
        "back\b\b\bspace\a\a bells \x07 and CR\rover",
        std::string(200, 'w') + "\r\n" + std::string(79, 'x') + "\x1b[5C" + "yz\n",
        "\x1b[10;20Hto\x1b[2Aup\x1b[3Bdown\x1b[4Dleft\x1b[s\x1b[1;1H\x1b[u*\x1b[K\x1b[2J\x1b[7m",
        "ends on an escape\x1b",
        "\x1b[0;36;44m" + std::string(30, '\xC4') + "\x1b[1;33;40mmixed" + glyphs + glyphs + "!",
        // colour sequences of every odd form: empty parameters (1), numbers that wrap at 256,
        // more than ten parameters, no parameters, a sequence with a byte it ignores
        "\x1b[;34ma\x1b[0;ma\x1b[;m\x1b[0mb\x1b[286;300mc\x1b[0;0;0;0;0;0;0;0;0;0;1;44m"
        "d\x1b[0m\x1b[5;mf\x1b[m\x1b[0;4?1mg\x1b[33;;5mh",
        // the same colour sequences again from other colours, bold and blink
        "\x1b[33mA\x1b[1mB\x1b[33mC\x1b[5;44mD\x1b[33mE\x1b[0mF\x1b[33mG\x1b[1;33mH\x1b[m"
        "\x1b[1;33mI\x1b[0;1;5;31;42mJ\x1b[1;33mK\x1b[12345678mL\x1b[1;2;3;4mM\x1b[1;2;3;4m",
    };
    struct Result {
        int x, y, bells;
        std::uint8_t attribute;
        std::string rows;
    };
    auto run = [](const std::string& text, std::size_t piece, bool kept) {
        Fixture f;
        f.screen.set_window(3, 2, 70, 20);
        f.screen.keep_cells(kept);
        for (int round = 0; round < 3; ++round)  // scrolls the window too
            for (std::size_t i = 0; i < text.size(); i += piece)
                f.feed(std::string_view(text).substr(i, piece));
        std::string rows;
        for (int row = 1; row <= 25 && kept; ++row) {
            for (int c = 1; c <= ScreenModel::columns; ++c) {
                rows += static_cast<char>(f.screen.cell(c, row).ch);
                rows += static_cast<char>(f.screen.cell(c, row).attr);
            }
        }
        return Result{f.screen.where_x(), f.screen.where_y(), f.screen.bells, f.attribute, rows};
    };
    for (const auto& text : cases) {
        const Result one = run(text, 1, true);
        for (const std::size_t piece :
             {std::size_t{3}, std::size_t{7}, std::size_t{9}, text.size()}) {
            for (const bool kept : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "piece " << piece << " kept " << kept
                                                  << " text " << ::testing::PrintToString(text));
                const Result r = run(text, piece, kept);
                EXPECT_EQ(r.x, one.x);
                EXPECT_EQ(r.y, one.y);
                EXPECT_EQ(r.bells, one.bells);
                EXPECT_EQ(r.attribute, one.attribute);
                if (kept) {
                    EXPECT_EQ(r.rows, one.rows);
                }
            }
        }
    }
}

// Whole lines of shown bytes and colour sequences, as a display file's block: following them
// leaves the screen, the cursor and the colours that feeding them does, with and without
// cells, in windows of several shapes and from cursors anywhere in the window.
TEST(AnsiInterpreter, FollowingWholeLinesLeavesWhatFeedingThemDoes) {
    // clang-format off
    static const char* const parts[] = {
        "\x1b[0m", "\x1b[m", "\x1b[1;31m", "\x1b[0;1;44m", "\x1b[256;33m", "\x1b[;5m",
        "\x1b[00;36m", "\x1b[05m", "\x1b[01;32m", "\x1b[5;0;32m", "\x1b[1;2;3;4;5;6;7;8;9;10;11;0m", "\x1b[1;37;40m",
        "word ", "\xb0\xb1\xdb", "\t", "          ", "x",
    };
    // clang-format on
    std::uint32_t x = 7;
    auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 8; };
    auto lines_of = [&](int count) {
        std::string out;
        for (int n = 0; n < count; ++n) {
            const std::size_t length = next() % 190;
            std::string line;
            while (line.size() < length) line += parts[next() % std::size(parts)];
            out += line + "\r\n";
        }
        return out;
    };
    struct Window {
        int left, top, right, bottom;
    };
    const Window windows[] = {{1, 1, 80, 23}, {3, 2, 70, 20}, {1, 5, 80, 9}, {1, 1, 80, 25}};
    for (const Window& w : windows) {
        for (const int count : {1, 8, 23, 30, 33, 48, 60, 250}) {
            for (const bool kept : {true, false}) {
                const std::string before = lines_of(3) + "\x1b[1;33mstart";
                const std::string block = lines_of(count);
                const int column = 1 + static_cast<int>(next() % 40);
                const int row = 1 + static_cast<int>(next() % (w.bottom - w.top + 1));
                Fixture fed, followed;
                for (Fixture* f : {&fed, &followed}) {
                    f->screen.keep_cells(kept);
                    f->screen.set_window(w.left, w.top, w.right, w.bottom);
                    f->feed(before);
                    f->screen.goto_xy(column, row);
                }
                fed.feed(block);
                followed.ansi.follow_lines(followed.screen, followed.attribute, block, count);
                for (Fixture* f : {&fed, &followed}) f->feed("\x1b[1mZ\x1b[44mY");  // colours on
                SCOPED_TRACE(::testing::Message()
                             << "window top " << w.top << " lines " << count << " kept " << kept);
                EXPECT_EQ(followed.screen.where_x(), fed.screen.where_x());
                EXPECT_EQ(followed.screen.where_y(), fed.screen.where_y());
                EXPECT_EQ(followed.attribute, fed.attribute);
                for (int r = 1; r <= 25 && kept; ++r) {
                    for (int c = 1; c <= ScreenModel::columns; ++c) {
                        ASSERT_EQ(followed.screen.cell(c, r).ch, fed.screen.cell(c, r).ch)
                            << c << "," << r;
                        ASSERT_EQ(followed.screen.cell(c, r).attr, fed.screen.cell(c, r).attr)
                            << c << "," << r;
                    }
                }
            }
        }
    }
}

// The end of a write is tested a word at a time: a byte that acts, or one below it that does
// not (and may flag its neighbour), is found wherever it lies in the last bytes, alone or
// after the other, with and without cells.
TEST(AnsiInterpreter, BytesThatActAreFoundWhereverTheWriteEnds) {
    for (std::size_t length = 1; length <= 24; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const char* pair : {"\r", "\x0e\b", "\n\x0e", "\x1f\a", "\x0e\x0e"}) {
                std::string text(length, 'a');
                const std::string p(pair);
                text.replace(at, std::min(p.size(), length - at), p.substr(0, length - at));
                for (const bool kept : {true, false}) {
                    Fixture whole, bytewise;
                    whole.screen.keep_cells(kept);
                    bytewise.screen.keep_cells(kept);
                    whole.feed("\x1b[20C");
                    bytewise.feed("\x1b[20C");
                    whole.feed(text);
                    for (const char c : text) bytewise.feed(std::string_view(&c, 1));
                    SCOPED_TRACE(::testing::PrintToString(text));
                    EXPECT_EQ(whole.screen.where_x(), bytewise.screen.where_x());
                    EXPECT_EQ(whole.screen.where_y(), bytewise.screen.where_y());
                }
            }
        }
    }
}

// A run of shown bytes fills exactly its cells, each with its byte and the attribute, whatever
// its length and where it starts; the cells after it keep what they had.
TEST(ScreenModel, ShownRunsFillExactlyTheirCells) {
    for (int length = 1; length <= 11; ++length) {
        for (int start = 1; start <= 4; ++start) {
            SCOPED_TRACE(::testing::Message() << "length " << length << " start " << start);
            Fixture f;
            f.write(std::string(20, '.'));
            f.screen.goto_xy(start, 1);
            f.attribute = 0x5A;
            std::string text;
            for (int k = 0; k < length; ++k) text += static_cast<char>('\xB0' + k);
            f.write(text);
            for (int c = 1; c <= 20; ++c) {
                const bool written = c >= start && c < start + length;
                const auto& cell = f.screen.cell(c, 1);
                EXPECT_EQ(cell.ch, written ? static_cast<std::uint8_t>(0xB0 + c - start) : '.');
                EXPECT_EQ(cell.attr, written ? 0x5A : 0x07);
            }
        }
    }
}

}  // namespace
