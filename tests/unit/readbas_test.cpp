// The host text reader on real files: line readers (text, clean, number, flag), the field
// reader of the comma-separated lists, the end-of-data rule and the comment character.
#include "zorvane/call/readbas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/util/saved_text.h"

namespace {

using namespace zorvane;
using files_testing::FilesTest;

// Cases write a list file, open it through the fixture and pull lines or fields one after another
// from the reader's shared state, so the order of the expectations matters. The helpers turn
// output parameters into return values that can be compared directly. This one-character string is
// what text reads yield once the data has ended.
const std::string ctrl_z(1, '\x1a');

class Readbas : public FilesTest {
protected:
    // Closing here keeps an open file from leaking into the next case, even when a failed
    // assertion ended the test early.
    void TearDown() override {
        readbas_close();
        FilesTest::TearDown();
    }
    // A failed ASSERT_TRUE returns from this helper only; the calling test carries on with its
    // reads.
    void open(const std::string& content) {
        write_file("LIST.TXT", content);
        openfile(path("LIST.TXT"));
        ASSERT_TRUE(readbas.file_open_ok);
    }
    std::string line(int max = 256) {
        Text<255> t;
        readbas_line(t, max);
        return t.str();
    }
    std::string clean(int max = 256) {
        Text<255> t;
        readbas_clean_line(t, max);
        return t.str();
    }
    // Starting from -99 means a reader that leaves n untouched cannot pass for the 0 that bad text
    // yields.
    std::int16_t number() {
        std::int16_t n = -99;
        readbas_int(n);
        return n;
    }
    // Starts as true, so an untouched flag fails wherever false is expected.
    bool flag() {
        bool f = true;
        readbas_flag(f);
        return f;
    }
    std::string field(int max = 65) {
        Text<255> t;
        readbas_field(t, max);
        return t.str();
    }
    std::string dir_field() {
        Text<255> t;
        readbas_dir_field(t);
        return t.str();
    }
    std::int16_t number_field() {
        std::int16_t n = -99;
        readbas_int_field(n);
        return n;
    }
};

// A leading blank counts as the first character, so " -1" is false although "-1" is true.
TEST_F(Readbas, FlagsGoByTheFirstCharacterOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"-1", true},   {"Y", true},  {"Yes please", true}, {"-", true},  {" 0", false},
        {" -1", false}, {"0", false}, {"N", false},         {"y", false}, {"", false},
    };
    std::string content;
    for (const auto& c : cases) content += c.first + "\r\n";
    open(content);
    for (const auto& c : cases) EXPECT_EQ(flag(), c.second) << "line [" << c.first << "]";
}

// Leading blanks are accepted, but one trailing blank makes the whole text 0. "$ffff" fills all 16
// bits and so reads as -1, while decimal 32768 is out of range and gives 0.
TEST_F(Readbas, NumbersConvertOnlyAsAWholeText) {
    const std::vector<std::pair<std::string, std::int16_t>> cases = {
        {"12", 12},    {"   42", 42},      {"-7", -7},       {"+5", 5},  {"$1F", 31},
        {"$ffff", -1}, {"-32768", -32768}, {"32767", 32767}, {"12 ", 0}, {"12 # margin", 0},
        {"32768", 0},  {"abc", 0},         {"", 0},          {"-", 0},   {"$", 0},
        {"1.5", 0},    {"123456789", 0},
    };
    std::string content;
    for (const auto& c : cases) content += c.first + "\r\n";
    open(content);
    for (const auto& c : cases) EXPECT_EQ(number(), c.second) << "line [" << c.first << "]";
}

// Blanks before a comment go with it, yet "12 " keeps its blank. A line that is all comment still
// counts as a read and returns empty.
TEST_F(Readbas, CleanLineCutsCommentsAndKeepsTrailingBlanksWithoutOne) {
    open("12 \r\n  12:30 # the event\r\n\t indented\r\nend#\r\n# whole line\r\n");
    EXPECT_EQ(clean(), "12 ");
    EXPECT_EQ(clean(), "12:30");
    EXPECT_EQ(clean(), "indented");
    EXPECT_EQ(clean(), "end");
    EXPECT_EQ(clean(), "");
}

// With max 4, "abcdef" gives "abc" and the rest is dropped: the next read starts at the following
// line.
TEST_F(Readbas, LineMaximumKeepsMaxMinusOneCharacters) {
    open("abcdef\r\nabcdef\r\nsecond\r\n");
    EXPECT_EQ(line(4), "abc");
    EXPECT_EQ(line(256), "abcdef");
    SavedText saved;
    readbas_saved(saved);
    EXPECT_EQ(saved.view(), "second");
}

// The 45 surplus characters of the first line are discarded, and 255 is the longest line that
// survives whole.
TEST_F(Readbas, ALineLongerThanTheReaderTakesDoesNotShiftTheNextLines) {
    open(std::string(300, 'x') + "\r\n" + std::string(255, 'y') + "\r\nthird\r\n");
    EXPECT_EQ(line(), std::string(255, 'x'));
    EXPECT_EQ(line(), std::string(255, 'y'));
    EXPECT_EQ(line(), "third");
}

TEST_F(Readbas, LineFeedOnlyLinesReadLikeCarriageReturnLineFeed) {
    open("first\nY\n 17\nlast # c\n");
    EXPECT_EQ(line(), "first");
    EXPECT_TRUE(flag());
    EXPECT_EQ(number(), 17);
    EXPECT_EQ(clean(), "last");
    EXPECT_TRUE(readbas_eof());
}

TEST_F(Readbas, EveryReadPastTheEndIsCtrlZ) {
    open("only\r\n");
    readbas_skip(1);
    EXPECT_TRUE(readbas_eof());
    EXPECT_EQ(line(), ctrl_z);
    EXPECT_EQ(clean(), ctrl_z);
    EXPECT_FALSE(flag());
    EXPECT_EQ(number(), 0);
    EXPECT_EQ(field(), ctrl_z);
    EXPECT_EQ(number_field(), 0);
}

// The end is reported although bytes remain after the mark.
TEST_F(Readbas, ACtrlZInTheFileEndsTheData) {
    open("one\r\n\x1atwo\r\n");
    EXPECT_EQ(line(), "one");
    EXPECT_TRUE(readbas_eof());
    EXPECT_EQ(line(), ctrl_z);
}

TEST_F(Readbas, SkipDropsWholeLines) {
    open("1\r\n2\r\n3\r\n4\r\n");
    readbas_skip(2);
    EXPECT_EQ(number(), 3);
    readbas_skip(0);
    EXPECT_EQ(number(), 4);
}

// A line end closes the fourth field just as a comma would. Directory fields come back in upper
// case without the trailing backslash, and a leading comma gives an empty one.
TEST_F(Readbas, SecurityListEntryYieldsFourFields) {
    open("C:\\pcb\\games\\,*.zip,20,secret\r\n,*.*,0,FREEFILE\r\n");
    EXPECT_EQ(dir_field(), "C:\\PCB\\GAMES");
    EXPECT_EQ(dir_field(), "*.ZIP");
    EXPECT_EQ(number_field(), 20);
    EXPECT_EQ(dir_field(), "SECRET");
    EXPECT_FALSE(readbas_eof());
    EXPECT_EQ(dir_field(), "");
    EXPECT_EQ(dir_field(), "*.*");
    EXPECT_EQ(number_field(), 0);
    EXPECT_EQ(dir_field(), "FREEFILE");
    EXPECT_TRUE(readbas_eof());
}

// For "abc" with max 2, b is stored second and c then overwrites it. The blank before "def" is
// skipped without using up a place.
TEST_F(Readbas, FieldBeyondItsMaximumReplacesTheLastCharacter) {
    open("abc, def\r\n");
    EXPECT_EQ(field(2), "ac");
    EXPECT_EQ(field(2), "df");
}

TEST_F(Readbas, FieldsOfListsWithAnyLineEndStayInStep) {
    for (const std::string end : {"\r\n", "\n"}) {
        SCOPED_TRACE(end == "\n" ? "LF" : "CR LF");
        open("# levels" + end + "a,b,1,c" + end + end + "d,e,2,f" + end);
        EXPECT_EQ(field(), "a");
        EXPECT_EQ(field(), "b");
        EXPECT_EQ(number_field(), 1);
        EXPECT_EQ(field(), "c");
        EXPECT_EQ(field(), "");  // the empty line is one empty field
        EXPECT_EQ(field(), "d");
        EXPECT_EQ(field(), "e");
        EXPECT_EQ(number_field(), 2);
        EXPECT_EQ(field(), "f");
        EXPECT_TRUE(readbas_eof());
        // Without this close, the second pass would open a file while the first is still open,
        // which the reader logs as a warning.
        readbas_close();
    }
}

TEST_F(Readbas, CommentCharacterBecomesSemicolonForLinesAndFields) {
    open("12:30 # c\r\n12:30 ; c\r\n#x,1\r\n;y,2\r\n");
    readbas.comment_char = ';';  // as xlat leaves it
    EXPECT_EQ(clean(), "12:30 # c");
    EXPECT_EQ(clean(), "12:30");
    EXPECT_EQ(field(), "#x");
    EXPECT_EQ(number_field(), 1);
    EXPECT_EQ(number_field(), 0);  // ";y,2" is a comment: the field runs to the end
    EXPECT_TRUE(readbas_eof());
}

// Reads after a failed open behave as at the end of the data.
TEST_F(Readbas, OpenFailuresOnlyClearTheFlag) {
    openfile("");
    EXPECT_FALSE(readbas.file_open_ok);
    openfile(path("MISSING.DAT"));
    EXPECT_FALSE(readbas.file_open_ok);
    EXPECT_TRUE(readbas_eof());
    EXPECT_EQ(line(), ctrl_z);
}

TEST_F(Readbas, SecondOpenWarnsAndOpensTheNewFile) {
    // The log name must be set before the second open, because the warning is written there.
    savestr(run.caller_log_name, path("CALLER"));
    write_file("A.DAT", "from a\r\n");
    write_file("B.DAT", "from b\r\n");
    openfile("A.DAT");
    openfile("B.DAT");
    ASSERT_TRUE(readbas.file_open_ok);
    EXPECT_EQ(line(), "from b");
    EXPECT_NE(read_file("CALLER").find("      ?READBAS: openfile B.DAT during A.DAT!"),
              std::string::npos)
        << read_file("CALLER");
}

}  // namespace
