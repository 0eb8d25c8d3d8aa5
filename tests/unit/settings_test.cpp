// The game's settings file on real files: the reader's number rules, the writer's format and
// help block, failed reads ending on the fatal path, failed rewrites told and survived.
#include "game/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"
#include "game/settings_table.h"
#include "zorvane/lifecycle/startup.h"

namespace {

using kairon::game_settings;
using testing_support::ProgramExit;
namespace fs = std::filesystem;

// The end of a rewritten file, byte for byte as stored files hold it: an empty line, then the
// game's help block, CR LF after each line.
const std::string help_block =
    "\r\n"
    "-----------------------\r\n"
    "Configuration Format   \r\n"
    "\r\n"
    "line 1 = Driver type (HANDSHAKE, INTERRUPT, BIOS, PCBTRAP)\r\n"
    "line 2 = time given for guess 3 in minutes\r\n"
    "line 3 = time taken for 3 # guess in seconds\r\n"
    "line 4 = time given for guess 9 in minutes\r\n"
    "line 5 = time taken for # 9 guess\r\n"
    "line 6 = time given for 15 number guess in minutes\r\n"
    "line 7 = time taken for 15 # guess in seconds\r\n"
    "line 8 = time given for 30 number guess in minutes\r\n"
    "line 9 = time taken for 30 number guess in seconds\r\n"
    "line 10 = time given for High Low in minutes\r\n"
    "line 11 = time taken for High Low in seconds\r\n"
    "Line 12 = Number of tries for High Low\r\n"
    "Line 13 = Max Number in Highlow - Ex. 100 = Guess between 1 and 100\r\n"
    "                                      200 = Guess between 1 and 200\r\n"
    "Line 14 = Maximum Times to play High Low per game\r\n";

// The numbers of the file, in file order (the text line left out).
std::vector<double> values_read() {
    std::vector<double> values;
    for (const kairon::SettingLine& row : kairon::settings_table) {
        if (row.kind == kairon::SettingKind::real) values.push_back(game_settings.*row.real);
        if (row.kind == kairon::SettingKind::integer) values.push_back(game_settings.*row.integer);
    }
    return values;
}

// The first numbers of a file, the rest 0 (as a short file reads).
std::vector<double> numbers(std::vector<double> first) {
    first.resize(values_read().size(), 0.0);
    return first;
}

class Settings : public files_testing::FilesTest {
protected:
    void use_file(const std::string& name) { zorvane::run.config_file_name = path(name); }
    void read(const std::string& content) {
        write_file("kairon.cfg", content);
        use_file("kairon.cfg");
        kairon::read_game_settings();
    }
    // Runs the operation, expecting the fatal path with this run-time error in the error log.
    template <typename Op>
    void expect_runtime_error(Op op, int code) {
        try {
            op();
            ADD_FAILURE() << "no run-time error " << code;
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.code, 99);
            const std::string log = read_file("$door.err");
            EXPECT_NE(log.find("Runtime error: " + std::to_string(code) + " PC="),
                      std::string::npos)
                << log;
        }
        fs::remove(dir_ / "$door.err");
        testing_support::reset_door_state();
        zorvane::fatal = {};
    }
    // Runs the rewrite, expecting it to fail and leave the run going, with the error told on
    // the local screen, in the error log and in the caller log.
    void expect_rewrite_failure(const std::string& reason) {
        zorvane::savestr(zorvane::run.caller_log_name, path("CALLER"));
        EXPECT_FALSE(kairon::write_game_settings());
        const std::string told = "Can't rewrite the settings file " +
                                 std::string(zorvane::run.config_file_name.view()) + ": " + reason;
        EXPECT_NE(dev.console_out.find(told), std::string::npos) << dev.console_out;
        EXPECT_NE(read_file("$door.err").find("\r\n " + told + "\r\n"), std::string::npos)
            << read_file("$door.err");
        EXPECT_NE(read_file("CALLER").find("      Can't rewrite "), std::string::npos);
        EXPECT_NE(read_file("CALLER").find(": " + reason), std::string::npos)
            << read_file("CALLER");
    }
};

TEST_F(Settings, ReaderTakesNumbersFromTheNonBlankLinesAfterTheFirst) {
    // clang-format off
    struct Case {
        const char* what;
        std::string content;
        std::string driver;
        std::vector<double> first_values;  // the rest are 0
    } cases[] = {
        {"one per line", "INTERRUPT\r\n5\r\n30\r\n10\r\n60\r\n1\r\n2\r\n3\r\n4\r\n7\r\n45\r\n8\r\n100\r\n10\r\n",
         "INTERRUPT", {5, 30, 10, 60, 1, 2, 3, 4, 7, 45, 8, 100, 10}},
        {"short file: the rest is 0", "BIOS\r\n5\r\n+2.5\r\n", "BIOS",
         {5, 2.5}},
        {"hexadecimal and negative integers",
         "H\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n$1F\r\n-12\r\n", "H",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 31, -12}},
        {"$FFFF is a 16-bit pattern; Ctrl-Z ends the data",
         "P\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n$ffff\r\n\x1a" "99\r\n", "P",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1, 0}},
        {"empty file", "", "", {}},
        {"a long driver line is cut and its rest dropped", std::string(300, 'I') + "\r\n5\r\n",
         std::string(255, 'I'), {5}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        read(c.content);
        EXPECT_EQ(game_settings.driver_line.view(), c.driver);
        EXPECT_EQ(values_read(), numbers(c.first_values));
    }
}

TEST_F(Settings, ReaderPassesOverBlankLinesAndTrailingWords) {
    read(
        "interrupt  \n\n5 minutes\n\t 30\tseconds\n\r\n\n 1.5E+01 x\n-3.0000000000E+01\n"
        "2.\n3\n4\n5\n1e2\n-7\n20\n$a\n3\n");
    EXPECT_EQ(game_settings.driver_line.view(), "interrupt  ");
    EXPECT_EQ(values_read(), (std::vector<double>{5, 30, 15, -30, 2, 3, 4, 5, 100, -7, 20, 10, 3}));
}

TEST_F(Settings, MalformedNumbersAreRunTimeError106) {
    const std::string first_lines = "BIOS\r\n";
    const std::string eleven_reals =
        first_lines + "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n";
    const std::string bad_contents[] = {
        first_lines + "5min\r\n",   first_lines + "5,5\r\n",   first_lines + "abc\r\n",
        first_lines + ".5\r\n",     first_lines + "1e\r\n",    first_lines + "--5\r\n",
        eleven_reals + "3.5\r\n",   eleven_reals + "$\r\n",    eleven_reals + "$12345\r\n",
        eleven_reals + "40000\r\n", eleven_reals + "-$1F\r\n",
    };
    for (const std::string& content : bad_contents) {
        SCOPED_TRACE(content.substr(content.rfind("\r\n", content.size() - 3) + 2));
        write_file("kairon.cfg", content);
        use_file("kairon.cfg");
        expect_runtime_error([] { kairon::read_game_settings(); }, 106);
    }
}

// The sysop is told where the bad value stands: the file, its line (blank lines counted) and
// the text, on the local screen and in the error log, before the run-time error.
TEST_F(Settings, AMalformedNumberIsNamedWithItsLine) {
    struct Case {
        std::string content;
        std::string told;
    } cases[] = {
        {"BIOS\r\n5\r\n\r\n\n  5min  later\r\n", "line 5: \"5min\" is not a number"},
        {"\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n100\r\n\r\n"
         "-----------------------\r\n",
         "line 15: \"-----------------------\" is not a number"},
    };
    for (const Case& c : cases) {
        write_file("kairon.cfg", c.content);
        use_file("kairon.cfg");
        const std::string told = path("kairon.cfg") + " " + c.told;
        dev.console_out.clear();
        try {
            kairon::read_game_settings();
            ADD_FAILURE() << "no run-time error";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.code, 99);
        }
        EXPECT_NE(dev.console_out.find(told), std::string::npos) << dev.console_out;
        const std::string log = read_file("$door.err");
        EXPECT_NE(log.find("\r\n " + told + "\r\n"), std::string::npos) << log;
        EXPECT_LT(log.find(told), log.find("Runtime error: 106 PC=")) << log;
        fs::remove(dir_ / "$door.err");
        testing_support::reset_door_state();
        zorvane::fatal = {};
    }
}

TEST_F(Settings, MissingFileIsRunTimeError2) {
    use_file("absent.cfg");
    expect_runtime_error([] { kairon::read_game_settings(); }, 2);
}

TEST_F(Settings, RealFormat) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {5, " 5.0000000000E+00"},
        {30, " 3.0000000000E+01"},
        {0.5, " 5.0000000000E-01"},
        {0, " 0.0000000000E+00"},
        {-0.0, " 0.0000000000E+00"},
        {-30, "-3.0000000000E+01"},
        {0.1, " 1.0000000000E-01"},
        {1.23456789015, " 1.2345678902E+00"},  // half up at the 11th digit
        {1.23456789014999, " 1.2345678901E+00"},
        {-1.23456789015, "-1.2345678902E+00"},
        {9.99999999999, " 1.0000000000E+01"},  // rounds up into the next exponent
        {9.99999999994, " 9.9999999999E+00"},
        {0.000999999999995, " 1.0000000000E-03"},
        {123456789012345.0, " 1.2345678901E+14"},
        {1e-5, " 1.0000000000E-05"},
    };
    for (const Case& c : cases) {
        std::string text = kairon::settings_real_text(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        EXPECT_EQ(text.size(), 17u);
    }
}

TEST_F(Settings, WriterRecreatesTheFileWithTheHelpBlockAndReadsBack) {
    read(
        "interrupt\r\n5 "
        "minutes\r\n30\r\n10\r\n60\r\n0\r\n0\r\n0\r\n0\r\n7.5\r\n-45\r\n8\r\n100\r\n10\r\n"
        "old help text\r\n");
    game_settings.highlow_plays = 3;
    kairon::write_game_settings();
    EXPECT_EQ(read_file("kairon.cfg"),
              "interrupt\r\n"
              " 5.0000000000E+00\r\n"
              " 3.0000000000E+01\r\n"
              " 1.0000000000E+01\r\n"
              " 6.0000000000E+01\r\n"
              " 0.0000000000E+00\r\n"
              " 0.0000000000E+00\r\n"
              " 0.0000000000E+00\r\n"
              " 0.0000000000E+00\r\n"
              " 7.5000000000E+00\r\n"
              "-4.5000000000E+01\r\n"
              " 8.0000000000E+00\r\n"
              "100\r\n"
              "3\r\n" +
                  help_block);
    const std::vector<double> written = values_read();
    game_settings = {};
    kairon::read_game_settings();  // the help block is not read
    EXPECT_EQ(values_read(), written);
    EXPECT_EQ(game_settings.driver_line.view(), "interrupt");
    EXPECT_EQ(entry_count(), 1);  // no temporary left beside it
}

// The file a board starts with, byte for byte: what the game has always written.
TEST_F(Settings, TheDefaultFileIsWrittenByteForByte) {
    use_file("kairon.cfg");
    game_settings = kairon::default_game_settings();
    ASSERT_TRUE(kairon::write_game_settings());
    EXPECT_EQ(read_file("kairon.cfg"),
              "BIOS\r\n"
              " 5.0000000000E+00\r\n"
              " 3.0000000000E+01\r\n"
              " 5.0000000000E+00\r\n"
              " 6.0000000000E+01\r\n"
              " 0.0000000000E+00\r\n"
              " 0.0000000000E+00\r\n"
              " 0.0000000000E+00\r\n"
              " 0.0000000000E+00\r\n"
              " 1.0000000000E+01\r\n"
              " 6.0000000000E+01\r\n"
              " 7.0000000000E+00\r\n"
              "100\r\n"
              "0\r\n" +
                  help_block);
}

// A later version may add settings as named lines after the help block; this reader takes
// the fourteen values and ignores whatever follows them.
TEST_F(Settings, NamedLinesAfterTheHelpBlockAreIgnored) {
    read("BIOS\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n" +
         help_block + "lottery_ticket = 7\r\nguess15 award = x\r\n");
    EXPECT_EQ(values_read(), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(game_settings.driver_line.view(), "BIOS");
}

TEST_F(Settings, RewriteIntoAMissingDirectoryFailsAndSaysWhy) {
    use_file("nowhere/kairon.cfg");
    expect_rewrite_failure("directory not found");
    EXPECT_FALSE(exists("nowhere"));
}

TEST_F(Settings, AReadOnlyFileIsNotRewrittenEvenByRoot) {
    const std::string content = "BIOS\r\n5\r\n";
    read(content);
    fs::permissions(path("kairon.cfg"), fs::perms::owner_read | fs::perms::group_read);
    expect_rewrite_failure("access denied");
    EXPECT_EQ(read_file("kairon.cfg"), content);
}

// NONE names no file: the game plays on the defaults, and nothing is read or written.
TEST_F(Settings, NoneGivesTheDefaultsAndWritesNothing) {
    zorvane::run.config_file_name = "NONE";
    game_settings.guess3_award = 99;
    kairon::read_game_settings();
    std::vector<double> defaults;
    for (const kairon::SettingLine& row : kairon::settings_table)
        if (row.kind != kairon::SettingKind::text) defaults.push_back(row.default_value);
    EXPECT_EQ(values_read(), defaults);
    EXPECT_TRUE(kairon::write_game_settings());
    EXPECT_EQ(entry_count(), 0);
}

// A file system of one page: the old file fills it, so its replacement cannot be written.
using SettingsOnFullDisk = files_testing::WithSmallDisk<Settings>;

TEST_F(SettingsOnFullDisk, RewriteKeepsTheOldFile) {
    std::string old_content = "BIOS\r\n";
    for (int line = 2; line <= 14; ++line) old_content += "1\r\n";
    old_content += std::string(3500, ';') + "\r\n";  // help text, not read
    write_file("small/kairon.cfg", old_content);
    use_file("small/kairon.cfg");
    kairon::read_game_settings();
    expect_rewrite_failure("No space left on device");
    EXPECT_EQ(read_file("small/kairon.cfg"), old_content);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "small"), {}), 1);
}

}  // namespace
