#include "zorvane/console/display_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_fixture.h"
#include "zorvane/call/readbas.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/saved_text.h"

using namespace zorvane;
using display_testing::count_of;
using display_testing::DisplayTest;

namespace {

const std::string esc = "\x1b";

using DisplayFile = DisplayTest;

TEST_F(DisplayFile, TriesTheVariantsInOrder) {
    output.graphics_mode = true;
    EXPECT_EQ(display_name_tries("NEWS"),
              (std::vector<std::string>{"010SG", "NEWSG", "010SG", "NEWSG", "010S", "NEWS", "010S",
                                        "NEWS"}));
    EXPECT_EQ(
        display_name_tries("Main.M"),
        (std::vector<std::string>{"Main.MG", "Main.MG", "010n.M", "Main.M", "010n.M", "Main.M"}));
    // A language, a directory with a dot in it, and a base name whose third character is a
    // digit (no security variant).
    host.language = "SPA";
    host.security_level = 5;
    EXPECT_EQ(
        display_name_tries("/x.d/AB1CD"),
        (std::vector<std::string>{"/x.d/AB1CDGSPA", "/x.d/AB1CDG", "/x.d/AB1CDSPA", "/x.d/AB1CD"}));
    EXPECT_EQ(display_name_tries("/x.d/NEWS")[0], "/x.d/005SGSPA");
}

TEST_F(DisplayFile, ShowsTheFirstVariantThatExists) {
    write_file("NEWS", "plain\n");
    display_file("NEWS");
    EXPECT_EQ(shown(), "plain\r\n");
    write_file("010S", "level ten\n");
    dev.line_out.clear();
    display_file("NEWS");
    EXPECT_EQ(shown(), "level ten\r\n");
    dev.line_out.clear();
    display_file("ABSENT");
    display_file("");
    EXPECT_EQ(shown(), "");
}

struct LoopCase {
    const char* what;
    std::string content;
    int mode;
    bool graphics;
    std::string expected;
};

TEST_F(DisplayFile, StreamsLinesPiecesCodesAndMacros) {
    const std::string x196(196, 'x'), x197(197, 'x'), a85(85, 'a');
    const LoopCase cases[] = {
        {"no line end", "Hello", 1, false, "Hello"},
        {"CR LF", "a\r\nb\r\n", 1, false, "a\r\nb\r\n"},
        {"LF alone", "a\nb\n", 1, false, "a\r\nb\r\n"},
        {"bare CR ignored", "a\rb\n", 1, false, "ab\r\n"},
        {"Ctrl-Z ends the file",
         "a\x1a"
         "b\n",
         1, false, "a"},
        {"@X streams even after $NOMACS$", "$NOMACS$\n@X0E$FIRST$\n", 1, true,
         esc + "[0m\r\n" + esc + "[0;1;33m$FIRST$\r\n"},
        {"@X vanishes without graphics", "@X0E$FIRST$\n", 1, false, "JOHN\r\n"},
        {"$NOMACS$ toggles", "$NOMACS$\n$YES$\n$NOMACS$\n$YES$\n", 1, false,
         "\r\n$YES$\r\n\r\nYES\r\n"},
        // A piece ends at the 201st character: a macro wholly inside it is expanded, one cut
        // by the boundary is not; the rest follows as a second piece.
        {"201st character ends a piece", x196 + "$YES$" + std::string(99, 'y') + "\n", 1, false,
         x196 + "YES" + std::string(99, 'y') + "\r\n"},
        {"macro cut by the piece boundary", x197 + "$YES$" + std::string(98, 'y') + "\n", 1, false,
         x197 + "$YES$" + std::string(98, 'y') + "\r\n"},
        // Past 80 characters a blank ends the piece: "$DISP-" empties only the second one.
        {"86th character a blank", a85 + " $DISP-bbbbbbbb\n", 1, false, a85 + " \r\n"},
        {"script line", ";Goodbye $FIRST$\n", 2, false, " Goodbye JOHN\r\n"},
        {"script shows $NOMACS$", "$NOMACS$\n$YES$\n", 2, false, "$NOMACS$\r\nYES\r\n"},
    };
    int n = 0;
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "CASE" + std::to_string(++n);
        write_file(name, c.content);
        output.graphics_mode = c.graphics;
        output.line_count = 0;
        dev.line_out.clear();
        display_file(name, c.mode);
        EXPECT_EQ(shown(), c.expected);
    }
}

// With paging off, or non-stop, a file is shown to its end however long it is.
TEST_F(DisplayFile, LargeFileStreamsWhole) {
    struct Case {
        int page_length;
        std::int16_t count;
        int lines;
    } cases[] = {{0, 1, 3000}, {5, 1, 3000}, {0, non_stop_count, 35000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string content;
        for (int i = 0; i < c.lines; ++i)
            content += "line " + std::to_string(i) + " of the long file\r\n";
        write_file("BIG", content);
        set_page_length(c.page_length);
        output.line_count = c.count;
        dev.line_out.clear();
        display_file("BIG");
        EXPECT_EQ(shown(), content);
    }
}

// After "More:" the file goes on in the colour it had before the prompt: the colour its codes,
// macros and own sequences left, not that of the line still to come.
TEST_F(DisplayFile, GoesOnInItsColourAfterMore) {
    struct Case {
        const char* what;
        std::string line;
        std::string colour;
    } cases[] = {
        {"attribute code", "@X0EYellow", esc + "[0;1;33m"},
        {"long attribute code", "@X9CRed on blue", esc + "[0;1;5;31;44m"},
        {"colour macro", "$GREEN$Green", esc + "[0;1;32m"},
        {"sequence of the file", esc + "[1;31mRed", esc + "[0;1;31m"},
        {"sequences add up", esc + "[1m" + esc + "[44mBold on blue", esc + "[0;1;44m"},
        {"a reset starts again", esc + "[44m" + esc + "[0;33mBrown", esc + "[0;33m"},
        {"attributes switched off", esc + "[1;5;7;31;42m" + esc + "[22;25;27;39mPlain on green",
         esc + "[0;42m"},
        {"no colour of its own", "Plain", esc + "[0m"},
    };
    output.graphics_mode = true;
    set_page_length(23);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string content;
        for (int i = 1; i <= 23; ++i) content += c.line + " " + std::to_string(i) + "\r\n";
        content += "Next @X0Cin red\r\n";
        write_file("COLOURS", content);
        output.line_count = 1;
        dev.line_out.clear();
        dev.caller_types("\r");
        display_file("COLOURS");
        const std::string after = shown().substr(shown().rfind("More:"));
        EXPECT_NE(after.find(esc + "[0m" + c.colour + "Next "), std::string::npos) << after;
    }
}

struct PagingCase {
    const char* answer;
    int prompts;
    bool to_the_end;
};

TEST_F(DisplayFile, PagesEveryTwentyThreeLines) {
    std::string content;
    for (int i = 1; i <= 100; ++i) content += "Line " + std::to_string(i) + "\n";
    write_file("LONG", content);
    set_page_length(23);
    const PagingCase cases[] = {{"\r", 4, true}, {"NS\r", 1, true}, {"N\r", 1, false}};
    for (const PagingCase& c : cases) {
        SCOPED_TRACE(c.answer);
        dev.line_out.clear();
        output.line_count = 1;  // just after a prompt
        for (int i = 0; i < c.prompts; ++i) dev.caller_types(c.answer);
        display_file("LONG");
        EXPECT_EQ(count_of(shown(), "More:"), c.prompts);
        EXPECT_NE(shown().find("Line 23\r\n"), std::string::npos);
        EXPECT_EQ(shown().find("Line 24\r\n") != std::string::npos, c.to_the_end);
        EXPECT_EQ(shown().find("Line 100\r\n") != std::string::npos, c.to_the_end);
        if (!c.to_the_end) {
            // "N" ends the file with one empty line end.
            EXPECT_TRUE(shown().ends_with("\r\n"));
            EXPECT_EQ(shown().substr(shown().rfind("More:")).find("Line"), std::string::npos);
        }
    }
}

struct XlatCase {
    const char* what;
    std::string translation;
    std::int16_t level;
    std::string typed, answer_after, shows;
};

TEST_F(DisplayFile, TranslatesTheFirstAnswerWord) {
    write_file("BYE.TXT", "Bye now\n");
    write_file("FSEC", "");
    savestr(host.board_setup.security_list, path("FSEC"));
    savestr(run.caller_log_name, path("CALLER"));
    const XlatCase cases[] = {
        {"DISP request allowed", "10 Q DISP-BYE.TXT G\n", 10, "Q", "G", "Bye now"},
        {"level too low", "10 Q DISP-BYE.TXT G\n", 5, "Q", "Q", ""},
        {"comment and empty line", ";10 Q DISP-BYE.TXT G\n\n", 10, "Q", "Q", ""},
        {"missing file rejected", "0 Q DISP-NONE.TXT G\n", 10, "Q", "G",
         "Rejected DISP request: NONE.TXT"},
        {"words replaced, rest kept", "0 Y YES PLEASE ; said twice\n", 0, "Y MORE",
         "YES PLEASE MORE", ""},
        {"answer words are compared exactly", "0 y NO\n", 0, "Y", "Y", ""},
    };
    for (const XlatCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("ZORXMORE", c.translation);
        host.security_level = c.level;
        keys.stacked_input = c.typed;
        dev.line_out.clear();
        xlat("ZORXMORE");
        EXPECT_EQ(keys.stacked_input.view(), c.answer_after);
        if (!c.shows.empty()) {
            EXPECT_NE(shown().find(c.shows), std::string::npos);
        } else {
            EXPECT_EQ(shown().find("Bye now"), std::string::npos);
        }
    }
    EXPECT_EQ(readbas.comment_char, ';');
}

TEST_F(DisplayFile, TranslationUsesTheLanguageVariantAndTraces) {
    write_file("ZORXMORE", "0 Y NO\n");
    write_file("ZORXMORESPA", "0 Y SI\n");
    host.language = "SPA";
    output.trace_on = true;
    bind_text_file(output.trace_file, path("TRACE"));
    ASSERT_EQ(text_open_write(output.trace_file), 0);
    keys.stacked_input = "Y MAS";
    xlat("ZORXMORE");
    text_close(output.trace_file);
    EXPECT_EQ(keys.stacked_input.view(), "SI MAS");
    std::ifstream in(path("TRACE"), std::ios::binary);
    const std::string trace((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(trace, "[xlat: from=Y to=SI MAS]\r\n");
}

}  // namespace

namespace {

// Files of the bytes the display loop treats apart ("@X" codes whole and cut, macros, blanks
// around the piece limits, colour sequences, bare CRs, a Ctrl-Z), in lines of every length up
// to well past the 200-character limit, over more than one read block.
std::string mixed_file(std::uint32_t seed, std::size_t size) {
    static const char* const parts[] = {
        "@X0E", "@X9C", "@X", "@",     "X",          "$FIRST$", "$NOMACS$", "$YES$",    "$",
        " ",    "  ",   "a",  "word ", "\x1b[1;31m", "\x1b[0m", "\r",       "\xb0\xdb", "@@X1F",
    };
    std::string out;
    std::uint32_t x = seed;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    while (out.size() < size) {
        const std::uint32_t r = next() >> 8;
        if (r % 23 == 0) {
            out += "\r\n";
        } else if (r % 97 == 1) {
            out.append(60 + r % 180, static_cast<char>('a' + r % 26));  // a long run of text
        } else {
            out += parts[r % std::size(parts)];
        }
    }
    return out + "\r\nlast line\x1a" + "never shown\r\n";
}

// Files made mostly of lines of text and colour sequences ending in CR LF, as ANSI art is,
// among lines that the display loop must take apart: codes and macros, a bare LF or CR, a
// sequence left open over the line end, other sequences, a bell, lines past 200 bytes, blanks
// around the piece limits.
std::string art_file(std::uint32_t seed, std::size_t size) {
    static const char* const parts[] = {
        "\x1b[0m",  "\x1b[m",        "\x1b[1;31m", "\x1b[0;1;44m", "\x1b[;5m", "\x1b[00;36m",
        "\x1b[05m", "\x1b[1;37;40m", "word ",      "\xb0\xb1\xdb", "\t",       "          ",
    };
    static const char* const breakers[] = {"@X1F", "$FIRST$", "\x1b[1;3", "\x1b[2J", "\a", "\r"};
    std::string out;
    std::uint32_t x = seed;
    auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 8; };
    while (out.size() < size) {
        const std::size_t length = next() % 215;
        std::string line;
        while (line.size() < length) line += parts[next() % std::size(parts)];
        if (next() % 19 == 0) {
            const char* const breaker = breakers[next() % 6];
            line.insert(next() % (line.size() + 1), breaker);
        }
        out += line + (next() % 29 == 0 ? "\n" : "\r\n");
    }
    return out + "last line\r\n\x1a" + "never shown\r\n";
}

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

}  // namespace

// What the caller received, then what the local screen and the colour to restore were left
// with.
std::string shown_and_left(const std::string& shown) {
    return shown + std::to_string(where_x()) + "," + std::to_string(where_y()) + "," +
           std::to_string(local_screen.attribute) + std::string(output.current_colour.view());
}

// The bytes at the caller for such files, non-stop and with More prompts, in both modes, with
// and without graphics, and what the local screen is left with: pinned by their digest, so
// that a faster loop shows exactly the same.
TEST_F(DisplayFile, MixedFilesShowTheSameBytes) {
    struct Case {
        std::string (*file)(std::uint32_t, std::size_t);
        std::uint32_t seed;
        int mode;
        bool graphics;
        int page_length;
        std::size_t size;
        std::uint64_t digest;
    } cases[] = {
        {mixed_file, 1, 1, true, 0, 70000, 11004603201464364442u},
        {mixed_file, 2, 1, false, 0, 70000, 502372792901314410u},
        {mixed_file, 3, 2, true, 0, 20000, 2311327519674667603u},
        {mixed_file, 4, 2, false, 0, 20000, 13622978923429929164u},
        {mixed_file, 5, 1, true, 23, 9000, 16107307735632327074u},
        {mixed_file, 6, 1, false, 23, 9000, 7621326289066286926u},
        {art_file, 7, 1, true, 0, 90000, 11500483559917957139u},
        {art_file, 8, 1, false, 0, 90000, 1866283283694038646u},
        {art_file, 9, 1, true, 23, 20000, 15070020595083230233u},
        {art_file, 10, 1, false, 23, 20000, 8226752683411639491u},
        {art_file, 11, 1, true, 6, 6000, 9335514219796367220u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const std::string content = c.file(c.seed, c.size);
        write_file("MIXED", content);
        output.graphics_mode = c.graphics;
        set_page_length(c.page_length);
        output.line_count = 1;
        dev.line_out.clear();
        for (int i = 0; i < 200; ++i) dev.caller_types("\r");  // Enter at every More prompt
        display_file("MIXED", c.mode);
        EXPECT_GT(shown().size(), c.size / 2);
        EXPECT_NE(shown().find("last line"), std::string::npos);
        EXPECT_EQ(shown().find("never shown"), std::string::npos);
        if (c.page_length > 0) {
            EXPECT_GE(count_of(shown(), "More:"), 2);
        }
        EXPECT_EQ(fnv1a(shown_and_left(shown())), c.digest) << shown().size() << " bytes";
    }
}

// Answers to "More:" that stop an ANSI-art file, or let the rest go non-stop, at prompts that
// fall on lines of every kind: the caller gets what the line-at-a-time loop sent.
TEST_F(DisplayFile, MoreAnswersStopArtFilesWhereTheyFall) {
    struct Case {
        std::uint32_t seed;
        const char* answers;
        std::uint64_t digest;
    } cases[] = {
        {12, "N\r", 4386745689456545357u},
        {13, "\r\rN\r", 1422505198843670349u},
        {14, "\r\r\rNS\r", 15827153046728622840u},
        {15, "\r\r\r\rN\r", 16631661900625068590u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        write_file("ART", art_file(c.seed, 30000));
        output.graphics_mode = true;
        set_page_length(23);
        output.line_count = 1;
        dev.line_out.clear();
        dev.line_in.clear();
        dev.caller_types(c.answers);
        display_file("ART", 1);
        EXPECT_EQ(fnv1a(shown_and_left(shown())), c.digest) << shown().size() << " bytes";
    }
}

// Held by the caller (Ctrl-S under the interrupt driver) and resumed a minute later, a display
// goes on where it stopped: the caller gets exactly what a display that was never held sends.
TEST_F(DisplayFile, HeldDisplayResumesWithEveryByteOnce) {
    run.driver_uses_bios = false;
    com_init();
    std::string art;  // lines that all go whole, over several read blocks
    for (int n = 0; art.size() < 100000; ++n)
        art += "\x1b[1;3" + std::to_string(n % 8) + "m" + std::to_string(n) + " \xb0\xb1 text\r\n";
    write_file("ART", art);
    output.graphics_mode = true;
    display_file("ART", 1);
    const std::string never_held = shown();
    dev.line_out.clear();
    dev.caller_types("\x13");
    dev.caller_types_at(60000, "r");
    display_file("ART", 1);
    EXPECT_GE(dev.now, 60000);
    EXPECT_EQ(shown(), never_held);
}
