/*
 * Runs text through expand_macros and compares the result with the expected string, mostly from
 * one table whose rows each bring their own setup. The macros take their values from the global
 * host, run, output and macros state, so the fixture resets that state and fills in a caller
 * before any text is expanded. The tests after the table look at what expansion does besides
 * replacing names: it moves the paging count, cuts long text, leaves braced text alone during a
 * language caller's trace, and can stop for a prompt on the caller's line.
 */
#include "zorvane/console/macros.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/util/mbf.h"
#include "zorvane/util/saved_text.h"

using namespace zorvane;
using testing_support::FakeDevice;

namespace {

// A std::string, so that esc + "[0m" joins text; two plain literals cannot be added.
const std::string esc = "\x1b";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A caller JOHN DOE from Springfield, without graphics unless a case switches them on.
class MacrosTest : public ::testing::Test {
protected:
    // New for each test but shared by the rows of the table. Its clock supplies the 14:05 that one
    // row expects from @SYSTIME@.
    FakeDevice dev;

    void SetUp() override {
        testing_support::reset_door_state();
        host.first_name = "JOHN";
        host.full_name = "JOHN DOE";
        host.user_record.set_text(user_field::city, "Springfield");
        host.pcboard_sys_image.set_word(sys_field::minutes_left, 1234);
        host.pcboard_sys_image.set_word(sys_field::download_limit, 2048);
        host.pcboard_sys_image.set_text(sys_field::language, "    ");
    }

    // expand_macros rewrites its argument in place, so the text goes through a Text<255>. Side
    // effects on the globals stay behind for the test to check.
    std::string expand(const std::string& text) {
        Text<255> t(text);
        expand_macros(t);
        return t.str();
    }
};

// setup runs after the fixture's defaults are in place, so a row states only what differs from
// them.
struct Case {
    const char* what;
    std::function<void()> setup;
    std::string text, expected;
};

TEST_F(MacrosTest, ExpandsByTheTable) {
    // Rows without a setup still need something to call, because calling an empty std::function
    // throws.
    const auto none = [] {};
    const auto graphics = [] { output.graphics_mode = true; };
    const Case cases[] = {
        {"first name", none, "Hello $FIRST$!", "Hello JOHN!"},
        {"names are case-sensitive", none, "$first$ $FOO$ $red$", "$first$ $FOO$ $red$"},
        {"colour without graphics vanishes", none, "$RED$Hi", "Hi"},
        {"colour with graphics", graphics, "$RED$Hi", esc + "[1;31mHi"},
        {"ten replacements at most", none, repeat("$YES$", 12), repeat("YES", 10) + "$YES$$YES$"},
        {"numbers get commas", none, "Time left: @TIMELEFT@", "Time left: 1,234"},
        {"limit in kilobytes", none, "@BYTELIMIT@", "2,048k"},
        {"unlimited limit",
         [] { host.pcboard_sys_image.set_word(sys_field::download_limit, 32767); },
         "@BYTELIMIT@ @BYTESLEFT@", "Unlimited Unlimited"},
        {"kilobytes of an MBF byte count",
         [] {
             // The field holds the eight bytes of an MBF double, so the value is converted before
             // it is copied. 1536000 / 1024 = 1500, shown as "1,500k".
             std::uint8_t b[8];
             real_to_mbf_double(1536000.0, b);
             std::copy(b, b + 8, host.user_record.bytes + user_field::total_down.offset);
         },
         "@DLBYTES@", "1,500k"},
        {"dates turn to MM-DD-YY",
         [] { host.user_record.set_text(user_field::expiry_date, "050309"); }, "@EXPDATE@",
         "03-09-05"},
        {"field loses its trailing blanks", none, "[@CITY@]", "[Springfield]"},
        {"unsaved text leaves the name", none, "$SYSOP$ runs @BOARDNAME@",
         "$SYSOP$ runs @BOARDNAME@"},
        {"saved text is trimmed", [] { savestr(host.board_setup.sysop_name, "Sam Sysop  "); },
         "$SYSOP$!", "Sam Sysop!"},
        {"member of conference 0", none, "$IFMEMBER-0$ member", "YES member"},
        {"conference out of range", none, "$IFMEMBER-3$ member", "$IFMEMBER- member"},
        {"DISP empties the text", none, "abc $DISP-x$ def", ""},
        {"@X codes with graphics", graphics, "@X1FHi@X07", esc + "[0;1;44mHi" + esc + "[0m"},
        {"@X cut short at the end", graphics, "Hi@X", "Hi"},
        {"@X without graphics vanish", none, "@X1FHi@X0E", "Hi"},
        {"screen clears and homes for every caller", none, "@CLS@@CLS@",
         "\f" + esc + "[2J" + esc + "[H\f" + esc + "[2J" + esc + "[H"},
        {"clear to line end for every caller", none, "a$CLREOL$b", "a" + esc + "[Kb"},
        {"unset MBF slot", none, "$8S$", "0"},
        {"long numbers are shown whole", [] { macros.param_7l = 123456789; }, "P=$7L$",
         "P=123,456,789"},
        {"the longest negative long", [] { macros.param_7l = -2147483647 - 1; }, "$7L$",
         "-2,147,483,648"},
        {"parameter is not expanded for earlier macros",
         [] {
             // $3$ brings "$2$" into the text, where it stays although param_2 is set: the turn of
             // $2$ has passed by then.
             macros.param_2 = "X";
             macros.param_3 = "$2$";
         },
         "$3$", "$2$"},
        {"parameter is expanded for later macros", [] { macros.param_3 = "@USER@"; }, "[$3$]",
         "[JOHN DOE]"},
        {"parameter colour comes out red",
         [] {
             output.graphics_mode = true;
             macros.param_3 = "$RED$Error";
         },
         "$3$", esc + "[1;31mError"},
        {"response file on a DOS directory", [] { run.system_dir = "C:\\PCB"; }, "$@$",
         "@C:\\PCB\\$DOOR.NAM"},
        {"response file on a Linux directory", [] { run.system_dir = "/srv/bbs"; }, "$@$",
         "@/srv/bbs/$DOOR.NAM"},
        // Values from the caller's records are never searched again.
        {"caller named $DISP-", [] { host.full_name = "$DISP-x"; }, "$NAME$ logged on at @SYSTIME@",
         "$DISP-x logged on at 14:05"},
        {"city holding $PLAY$",
         [] {
             // With the directory set, the $PLAY$ written in the text expands, while the same name
             // coming from the city field stays as it is.
             run.start_directory_display = "/srv/door";
             host.user_record.set_text(user_field::city, "$PLAY$");
         },
         "@CITY@ / $PLAY$", "$PLAY$ / /srv/door"},
        {"caller value holding a colour code",
         [] {
             // With graphics on, either code would turn into an escape sequence if the inserted
             // value were searched again.
             output.graphics_mode = true;
             host.first_name = "@X1F$RED$";
         },
         "$FIRST$", "@X1F$RED$"},
        {"caller value cannot complete a door code", graphics, "@X$FIRST$",
         "JOHN"},  // the code ends where the value starts
        {"caller value holding digits after $IFMEMBER-", [] { host.first_name = "0$"; },
         "$IFMEMBER-$FIRST$", "YES0$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::reset_door_state();
        // gtest calls SetUp once per test, not per row. Without this call a row's settings, such
        // as the download limit of 32767, would reach the rows after it.
        SetUp();
        c.setup();
        EXPECT_EQ(expand(c.text), c.expected);
    }
}

TEST_F(MacrosTest, ActionsChangePagingAndCutAtTheTextLimit) {
    expand("@CLS@");
    EXPECT_EQ(output.line_count, 1);
    EXPECT_EQ(expand("a$NONSTOP$b$NONSTOP$"), "ab");
    EXPECT_EQ(output.line_count, non_stop_count);

    // Every replacement cuts the text to 255 characters; a caller's long name included.
    host.full_name = std::string(30, 'N');
    // After eight names the text is 240 + 12 + 4 = 256 characters and loses its last letter. The
    // ninth brings the names alone to 270, so the cut leaves 255 N and nothing of the tail.
    EXPECT_EQ(expand(repeat("$NAME$", 10) + "tail"), std::string(255, 'N'));
}

// The brace protects the macro only together with a language: with the trace still on and the
// language blank, the same text expands.
TEST_F(MacrosTest, TraceOfALanguageCallerKeepsBracedTexts) {
    output.trace_on = true;
    host.pcboard_sys_image.set_text(sys_field::language, "SPA ");
    EXPECT_EQ(expand("{$FIRST$"), "{$FIRST$");
    host.pcboard_sys_image.set_text(sys_field::language, "    ");
    EXPECT_EQ(expand("{$FIRST$"), "{JOHN");
}

TEST_F(MacrosTest, MorePromptsBeforeTheTextIsShown) {
    output.local_login = false;
    host.board_setup.port_number = 1;
    run.driver_uses_bios = false;
    com_init();
    // Queued beforehand, because the prompt waits for its answer inside expand.
    dev.caller_types("\r");
    EXPECT_EQ(expand("Before@MORE@After"), "BeforeAfter");
    EXPECT_NE(dev.line_out.find("Press (Enter) to continue:"), std::string::npos);
    // expand only returns the text and sends none of it, so the prompt reaches the caller ahead of
    // "Before".
    EXPECT_EQ(dev.line_out.find("Before"), std::string::npos);
}

}  // namespace
