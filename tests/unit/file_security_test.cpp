/*
 * Checks how a security list of directory, pattern, level and password entries decides whether a
 * caller may have a file. The fixture creates the files, and its helper writes a new list before
 * asking file_access_allowed. The table test queues the caller's typing first, then compares the
 * verdict and the text on the line. Cases share the scripted device, so its input and output must
 * be emptied between them. The last test goes through disp_request to check which file name the
 * list is applied to.
 */
#include "zorvane/console/file_security.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "display_fixture.h"
#include "zorvane/console/display_file.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/util/saved_text.h"

using namespace zorvane;
using display_testing::DisplayTest;

namespace {

class FileSecurity : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        zorvane::fatal = {};
        savestr(run.caller_log_name, path("CALLER"));
        write_file("files/GAME.ZIP", "zip");
        write_file("files/A-VERY-LONG-NAME.ZIP", "zip");
        // The same name in a second directory, so that only the directory field can tell the two
        // apart.
        write_file("other/GAME.ZIP", "zip");
    }
    bool allowed(const std::string& list, const std::string& file = "files/GAME.ZIP") {
        write_file("FSEC", list);
        return file_access_allowed(path(file), path("FSEC"));
    }
    std::string files_dir() const { return path("files"); }
};

struct ListCase {
    const char* what;
    std::string list;
    std::int16_t level;
    std::string typed;
    bool allowed;
    // Text that must appear. When empty, the case checks instead that no complaint about a
    // password was made.
    std::string shows;
};

TEST_F(FileSecurity, FirstApplyingEntryDecides) {
    const std::string d = path("files");
    std::string upper_d = d;
    // toupper is undefined for negative values, which a plain char may hold, hence the detour
    // through unsigned char.
    for (char& c : upper_d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A file that no entry covers is allowed, as with the entry of level 99 for the other
    // directory. Otherwise the first match decides: GAME.* at level 0 lets GAME.ZIP through
    // although *.ZIP at level 99 follows.
    const ListCase cases[] = {
        {"level too low", d + ",*.ZIP,20,\r\n", 10, "", false,
         "Insufficient Download Security for (*.ZIP)"},
        {"level enough", d + ",*.ZIP,20,\r\n", 20, "", true, ""},
        {"FREEFILE asks nothing", d + ",*.ZIP,0,FREEFILE\r\n", 10, "", true, ""},
        {"NOTIME asks nothing", d + ",*.*,0,NOTIME\r\n", 10, "", true, ""},
        {"right password, any case", d + ",*.ZIP,0,secret\r\n", 10, "SeCrEt\r", true,
         "Enter password for (*.ZIP) access: ......"},
        {"wrong password", d + ",*.*,0,secret\r\n", 10, "wrong\r", false,
         "Incorrect password (*****) for (GAME.ZIP)"},
        {"empty answer refuses silently", d + ",*.ZIP,0,secret\r\n", 10, "\r", false, ""},
        {"other directory not covered", path("other") + ",*.ZIP,99,\r\n", 10, "", true, ""},
        {"entry for every directory", ",GAME.ZIP,99,\r\n", 10, "", false, "(GAME.ZIP)"},
        {"empty pattern never applies", d + ",,99,\r\n", 10, "", true, ""},
        {"directory in other case with a slash", upper_d + "/,*.ZIP,99,\r\n", 10, "", false,
         "(*.ZIP)"},
        {"directory written relative", "files,*.ZIP,99,\r\n", 10, "", false, "(*.ZIP)"},
        {"LF line ends keep the fields in step", d + ",*.TXT,99,\n" + d + ",*.ZIP,20,\n", 10, "",
         false, "(*.ZIP)"},
        {"first entry wins", d + ",GAME.*,0,\r\n" + d + ",*.ZIP,99,\r\n", 10, "", true, ""},
        {"blank lines keep the fields in step",
         d + ",*.TXT,99,\r\n\r\n  \r\n" + d + ",*.ZIP,20,\r\n", 10, "", false, "(*.ZIP)"},
        {"comment lines are skipped", "# the list\r\n" + d + ",*.ZIP,20,\r\n", 10, "", false,
         "(*.ZIP)"},
        {"the line end ends the last field: no password from the next line",
         d + ",*.ZIP,20\r\n" + d + ",*.ZIP,0,secret\r\n", 20, "", true, ""},
        {"a short entry protects as far as it goes", d + ",*.ZIP\r\n", 10, "", true, ""},
        {"a short entry still refuses a low level", d + ",*.ZIP,20\n", 10, "", false, "(*.ZIP)"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        host.security_level = c.level;
        dev.line_out.clear();
        dev.caller_types(c.typed);
        EXPECT_EQ(allowed(c.list), c.allowed);
        if (!c.shows.empty()) {
            EXPECT_NE(shown().find(c.shows), std::string::npos) << shown();
        } else {
            EXPECT_EQ(shown().find("ncorrect"), std::string::npos);
            // The case with the empty answer types a bare return, so there the prompt is expected
            // and this check is skipped.
            if (c.typed.empty()) {
                EXPECT_EQ(shown().find("Enter password"), std::string::npos);
            }
        }
        // Typing that a case did not use would otherwise answer the prompt of the next one.
        dev.line_in.clear();
    }
}

TEST_F(FileSecurity, PatternCoversTheWholeLongName) {
    // The two patterns differ in the last letter alone, so a comparison that stopped early would
    // refuse both.
    EXPECT_FALSE(
        allowed(files_dir() + ",A-VERY-LONG-NAME.ZIP,99,\r\n", "files/A-VERY-LONG-NAME.ZIP"));
    EXPECT_TRUE(
        allowed(files_dir() + ",A-VERY-LONG-NAME.ZIX,99,\r\n", "files/A-VERY-LONG-NAME.ZIP"));
}

TEST_F(FileSecurity, ListThatCannotBeOpenedIsFatal) {
    try {
        // A list that cannot be read must end the program, not let the file through.
        file_access_allowed(path("files/GAME.ZIP"), path("NO-SUCH-LIST"));
        FAIL() << "no fatal exit";
    } catch (const testing_support::ProgramExit& e) {
        EXPECT_EQ(e.code, 99);
    }
}

// The list is checked against the variant that will be shown, not the name requested.
TEST_F(FileSecurity, DispRequestChecksTheChosenVariant) {
    write_file("NEWS", "plain news\n");
    write_file("NEWSG", "colour news\n");
    // The entry names only NEWSG, the variant picked in graphics mode. path("") yields the
    // temporary directory with a slash at its end.
    write_file("FSEC", path("") + ",NEWSG,50,\r\n");
    savestr(host.board_setup.security_list, path("FSEC"));
    output.graphics_mode = true;
    disp_request(path("NEWS"));
    EXPECT_EQ(shown().find("news"), std::string::npos);
    EXPECT_NE(shown().find("Rejected DISP request: "), std::string::npos);
    // The same request now resolves to NEWS, which no entry covers, so it is displayed.
    output.graphics_mode = false;
    dev.line_out.clear();
    disp_request(path("NEWS"));
    EXPECT_NE(shown().find("plain news"), std::string::npos);
}

}  // namespace
