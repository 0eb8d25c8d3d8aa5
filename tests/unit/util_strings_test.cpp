/*
 * Runs the string helpers and the file-name helpers against literal expected results, chiefly
 * through local tables of cases walked by a loop. A failed EXPECT lets its loop go on, so the
 * loops add the input or the width to the message to tell which row broke. The tests share no
 * state and can run in any order. The rows also fix the helpers' size limits, so changing a limit
 * in a helper means changing the rows that reach it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "zorvane/util/filenames.h"
#include "zorvane/util/strings.h"

using namespace zorvane;

TEST(UtilStrings, CaseAndTrimming) {
    // Both hex escapes end by themselves, since neither "z" nor a blank is a hex digit. The 12
    // characters fit the 20, so nothing is cut here. The steps below change t in place, one after
    // the other.
    Text<20> t = "\t ab\x84z 1\x01 \r\n";
    upcase_text(t);
    EXPECT_EQ(t.view(), "\t AB\x84Z 1\x01 \r\n");  // only a..z change
    // Takes off the line end, the blanks and the \x01 between them, as all have codes of 32 or
    // less. The leading tab stays for trim_left.
    trim_right(t);
    EXPECT_EQ(t.view(), "\t AB\x84Z 1");
    trim_left(t);
    EXPECT_EQ(t.view(), "AB\x84Z 1");
    EXPECT_EQ(trimmed_right("x \x7f"), "x \x7f");  // DEL is above 32
    EXPECT_EQ(trimmed_right(" \t"), "");
    // Positions count from 1 and the first match wins: "b" is at 2 and at 4, and 2 comes back.
    // That leaves 0 free to mean not found.
    EXPECT_EQ(char_pos('b', "abcb"), 2);
    EXPECT_EQ(char_pos('z', "abc"), 0);
}

// Folding by setting bit 32 in both bytes would make "[" (0x5B) equal to "{" (0x7B), which the
// rows without letters catch. A difference in length, even one trailing blank, makes two texts
// differ.
TEST(UtilStrings, SameIgnoringCaseFoldsOnlyAsciiLetters) {
    struct Case {
        std::string_view a, b;
        bool same;
    } cases[] = {
        {"door32.SYS", "DOOR32.sys", true},
        {"", "", true},
        {"DOOR.SYS", "DOOR.SY", false},
        {"Yes", "yes ", false},
        {"[", "{", false},
        {"@", "`", false},        // 32 apart, but no letters
        {"\x87", "\x80", false},  // code page 437's letters have no case here
    };
    for (const Case& c : cases)
        EXPECT_EQ(same_ignoring_case(c.a, c.b), c.same) << c.a << " " << c.b;
}

// The result is exactly as wide as the width once that is held to 0..80, by padding or by cutting.
TEST(UtilStrings, PadRight) {
    struct Case {
        std::string text;
        int width;
        std::string out;
    } cases[] = {
        {"AB", 5, "AB   "},
        {"ABCDEF", 3, "ABC"},
        {"AB", 0, ""},
        {"AB", -4, ""},
        {"AB", 200, "AB" + std::string(78, ' ')},  // width above 80 counts as 80
        {std::string(100, 'x'), 90, std::string(80, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(pad_right(c.text, c.width).view(), c.out) << c.width;
}

// The search starts over in text already replaced: "x" grows by one each time, so 10 rounds give
// 11. The search text is itself cut to 128, which is why 130 q's leave two behind the Z. The
// result is cut to 255: 128 y's leave room for 127 of the 200 dots.
TEST(UtilStrings, ReplaceAll) {
    struct Case {
        std::string text, search, replacement, out;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"$NAME$ and $NAME$", "$NAME$", "Bob", "Bob and Bob"},
        {"abc", "", "x", "abc"},                 // an empty search text is nowhere
        {"x", "x", "xx", std::string(11, 'x')},  // found again, ended by the limit of 10
        {std::string(12, '-'), "-", "", "--"},   // at most 10 replacements
        {"ab" + std::string(200, '.'), "ab", std::string(128, 'y'),
         std::string(128, 'y') + std::string(127, '.')},
        {"a" + std::string(130, 'q'), std::string(130, 'q'), "Z", "aZqq"},
    };
    for (const Case& c : cases) {
        Text<255> t(c.text);
        replace_all(t, c.search, c.replacement);
        EXPECT_EQ(t.view(), c.out) << c.text.substr(0, 20);
    }
}

// Only a path with a drive or a leading separator loses its directory. The last row is 362
// characters long, so its name must be found before anything is cut to 255.
TEST(UtilFilenames, StripDirectory) {
    struct Case {
        std::string path, out;
    } cases[] = {
        {"C:\\PCB\\GAME.ZIP", "GAME.ZIP"},
        {"c:/pcb/x.txt", "x.txt"},
        {"SUB\\FILE", "SUB\\FILE"},  // relative: unchanged
        {"sub/file", "sub/file"},    // its "/" included
        {"/srv/x/GAME.ZIP", "GAME.ZIP"},
        {"\\GAME.ZIP", "GAME.ZIP"},
        {"C:GAME.ZIP", "GAME.ZIP"},
        {"A:", ""},
        {"GAME.ZIP", "GAME.ZIP"},
        {"1:/X", "1:/X"},  // a first character below "A" is left alone
        {"", ""},
        {"/" + std::string(300, 'd') + "/" + std::string(60, 'n'), std::string(60, 'n')},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_directory(c.path).view(), c.out) << c.path;
}

// The separator before the name goes too, except for the root "/", which would otherwise look like
// no directory at all.
TEST(UtilFilenames, DirectoryOfSeesBothSeparators) {
    struct Case {
        std::string path, out;
    } cases[] = {
        {"C:\\PCB\\GAME.ZIP", "C:\\PCB"},
        {"C:\\GAME.ZIP", "C:"},
        {"C:GAME.ZIP", "C:"},
        {"GAME.ZIP", ""},
        {"/srv/x/GAME.ZIP", "/srv/x"},
        {"/srv/x/", "/srv/x"},
        {"/GAME.ZIP", "/"},
        {"files\\new/GAME.ZIP", "files\\new"},
        {"/" + std::string(300, 'd') + "/F", "/" + std::string(300, 'd')},  // never cut to 50
    };
    for (const Case& c : cases) EXPECT_EQ(directory_of(c.path).view(), c.out) << c.path;
}

// The separator added follows the style of the directory. join_path upper-cases the name alone,
// join_name the directory as well.
TEST(UtilFilenames, JoinPathAndName) {
    EXPECT_EQ(join_path("c:\\pcb", "$door.bat").view(), "c:\\pcb\\$DOOR.BAT");
    EXPECT_EQ(join_path("C:\\PCB\\", "x").view(), "C:\\PCB\\X");
    EXPECT_EQ(join_path("/srv/bbs/", "x").view(), "/srv/bbs/X");
    EXPECT_EQ(join_path("/tmp/nu/nonexistent", "PCBOARD.SYS").view(),
              "/tmp/nu/nonexistent/PCBOARD.SYS");
    std::string long_dir = "/" + std::string(200, 'd');
    EXPECT_EQ(join_path(long_dir, "f").size(), long_dir.size() + 2);
    EXPECT_EQ(join_name("/srv/gen/", "main", ".m").view(), "/SRV/GEN/MAIN.M");
}

// A star may stand for nothing, a "?" needs one character. As in DOS, "*.*" covers names without a
// dot and "*." covers only those.
TEST(UtilFilenames, WildcardMatch) {
    struct Case {
        const char* pattern;
        std::string name;
        bool match;
    } cases[] = {
        {"*.ZIP", "GAME.ZIP", true},
        {"*.ZIP", "GAME.ARJ", false},
        {"A?C", "ABC", true},
        {"A?C", "AB", false},
        {"*X", "AB", false},
        {"DATA*", "DATA1.TXT", true},
        {"*.*", "README", true},
        {"*.", "README", true},
        {"*.", "READ.ME", false},
        {"?", "", false},
        {"", "GAME.ZIP", false},  // an empty pattern covers no file
        {"G*E.Z?P", "GAME.ZIP", true},
        {"GAME.ZIP", "game.zip", true},  // the name is upper-cased
        {"*.zip", "GAME.ZIP", true},     // and the pattern too, or the entry would cover nothing
        // Whole names: what lies past 12 characters still counts.
        {"GAME.ZIP", "GAME.ZIP.EXE", false},
        {"*.ZIP", "A_LONG_LINUX_NAME.ZIP", true},
        {"*.ZIP", "A_LONG_LINUX_NAME.ZIP.SH", false},
        {"VERYLONGNAME2*.ZIP", "VERYLONGNAME2024.ZIP", true},
        {"VERYLONGNAME2*.ZIP", "VERYLONGNAME2024.EXE", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(UtilFilenames, WildcardMatchWithManyStarsStaysFast) {
    auto start = std::chrono::steady_clock::now();
    // There is no B, so the match must fail. Trying every way to place ten A's among 250 would
    // take over 10^17 steps.
    EXPECT_FALSE(wildcard_match("*A*A*A*A*A*A*A*A*A*A*B", std::string(250, 'A')));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
