// The keyboard time-out in a whole call, on the scripted clock: a caller who stops typing
// half-way through an entry, or at the menu, is logged off after the board's minute, and
// nothing of the game runs after "Keyboard Time Expired!" (the half-typed entry is not judged,
// the menu is not drawn again). On a PCBoard board and on a drop file with HOST.CFG's
// keyboard_timeout.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "flow/call_fixture.h"

namespace {

using namespace flow_testing;

constexpr std::int64_t late_key_ms = 10000;  // well after the prompt is drawn
constexpr std::string_view expired = "Keyboard Time Expired!";

// Where the caller stops.
struct Place {
    const char* name;
    std::string keys;      // typed at once: past the opening screen, a menu choice
    std::string late_key;  // half an entry, typed at the game's prompt ("" for none)
    std::string prompt;
    std::vector<std::string> never_after;  // texts that must not follow the time-out
};

std::ostream& operator<<(std::ostream& out, const Place& p) { return out << p.name; }

// The place, and a DOOR32.SYS board with HOST.CFG (true) or a PCBoard board.
using TimeOutCase = std::tuple<Place, bool>;

class KeyboardTimeOut : public CallFlow, public ::testing::WithParamInterface<TimeOutCase> {
protected:
    int run_call(bool drop_file) {
        if (!drop_file) {
            hostsim::BoardOptions options;
            options.keyboard_timeout = 1;
            make_board(options);
            return run_door();
        }
        // Synchronet's DOOR32.SYS for Mary Jones on node 3, 45 minutes left.
        const std::string drop = make_drop_board(
            "DOOR32.SYS", "0\n0\n38400\nSynchronet BBS\n5\nMary Jones\nMary\n50\n45\n1\n3\n");
        write_file("HOST.CFG", "keyboard_timeout = 1\n");
        return run_door_on(drop);
    }
};

TEST_P(KeyboardTimeOut, NothingOfTheGameRunsAfterIt) {
    const auto& [c, drop_file] = GetParam();
    dev.caller_types(c.keys);
    if (!c.late_key.empty()) dev.caller_types_at(late_key_ms, c.late_key);
    EXPECT_EQ(run_call(drop_file), 0);

    const std::string& out = dev.line_out;
    const std::size_t at = out.find(expired);
    ASSERT_NE(at, std::string::npos) << out.substr(out.size() > 600 ? out.size() - 600 : 0);
    EXPECT_EQ(occurrences(out, expired), 1);
    // The caller stopped at the prompt, the late key (if any) typed there and echoed.
    const std::size_t prompt = out.rfind(c.prompt, at);
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_NE(out.substr(prompt, at - prompt).find(c.late_key), std::string::npos);
    const std::string after = out.substr(at);
    for (const std::string& text : c.never_after)
        EXPECT_EQ(after.find(text), std::string::npos) << text << " after the time-out:\n" << after;
    // A minute after the last key, not sooner, and logged off as the host reads it.
    const std::int64_t last_key = c.late_key.empty() ? 0 : late_key_ms;
    EXPECT_GE(dev.now, last_key + 60000);
    EXPECT_LT(dev.now, last_key + 120000);
    const std::string log = read_file(drop_file ? "CALLER.LOG" : "CALLER");
    EXPECT_NE(log.find(expired), std::string::npos) << log;
    EXPECT_LT(dev.waits, 300);  // one wait a second, not a spin
}

INSTANTIATE_TEST_SUITE_P(
    Places, KeyboardTimeOut,
    ::testing::Combine(
        ::testing::Values(Place{"HighLowGuess",
                                "\r3",
                                "5",
                                "-=> ",
                                {"too LOW", "too HIGH", "You did it", "Enter a number"}},
                          Place{"ThreeNumberGuess",
                                "\r1",
                                "0",
                                "What's your guess? ",
                                {"Sorry,but you loose", "That's right", "Press (Enter)"}},
                          Place{"Menu", "\r", "", "Command? ", {"Command? ", "is not allowed"}}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<TimeOutCase>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "OnADropFile" : "OnPcboard");
    });

}  // namespace
