// Whole calls in-process: start-up, the menu, a game and shut-down against the scripted
// device, checking what the caller got and what the door left in the host's files.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "flow/call_fixture.h"
#include "zorvane/lifecycle/caller_log.h"

namespace {

using namespace flow_testing;
using zorvane::PcboardSys;
using zorvane::UserRecord;
namespace sf = zorvane::sys_field;
namespace uf = zorvane::user_field;

const std::string entry_line = "      **> Kairon v1.50 Entered at 14:05 <**";
const std::string separator(zorvane::separator_line);

// PCBOARD.SYS after the door logged the caller off itself: the switches and the sysop-next
// flag as they were, every other byte blank.
PcboardSys logged_off(const PcboardSys& before) {
    PcboardSys sys = before;
    std::fill(sys.bytes + 9, sys.bytes + sizeof sys.bytes, static_cast<std::uint8_t>(' '));
    return sys;
}

// Byte for byte, naming the first offsets that differ.
template <std::size_t N>
void expect_same_bytes(const zorvane::ByteRecord<N>& got, const zorvane::ByteRecord<N>& want) {
    for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(got.bytes[i], want.bytes[i]) << "offset " << i;
}

// The date of the caller's last call and the minutes used on that day.
void last_on(UserRecord& user, std::string_view date, std::int16_t minutes_today) {
    user.set_text(uf::last_date_on, date);
    user.set_word(uf::minutes_today, minutes_today);
}

TEST_F(CallFlow, RemoteCallWinsTheThreeNumberGuessAndReturnsToTheBoard) {
    hostsim::BoardOptions options;
    options.graphics = 'Y';
    make_board(options);
    // The play counter read from the file is not carried over: the door writes back 0.
    const std::string settings = read_file(hostsim::settings_file_name);
    std::string with_plays = settings;
    with_plays.replace(with_plays.find("\r\n100\r\n0\r\n"), 10, "\r\n100\r\n3\r\n");
    write_file(hostsim::settings_file_name, with_plays);
    const PcboardSys before = pcboard_sys();
    const std::string users_before = read_file("USERS");
    backdate(hostsim::settings_file_name);
    backdate("USERS");

    dev.caller_types("\r1" + first_guess3_secret() + "\r\rQ");
    EXPECT_EQ(run_door(), 0);

    EXPECT_NE(dev.line_out.find("\x1b[1;33m1\x1b[1;36m=\x1b[1;31m3 Number Guess"),
              std::string::npos);
    EXPECT_NE(dev.line_out.find(" That's right! You lucky guy you! You get a 5 minute bonus!"),
              std::string::npos);
    // The next prompt already shows the won time.
    EXPECT_NE(dev.line_out.find("65 left"), std::string::npos);

    PcboardSys want = before;
    want.set_word(sf::credit, 5);
    want.set_word(sf::minutes_left, 65);
    expect_same_bytes(pcboard_sys(), want);

    EXPECT_EQ(caller_log(),
              log_record(entry_line) + log_record("      **> Kairon v1.50 Closed at 14:05 <**"));
    EXPECT_TRUE(changed(hostsim::settings_file_name));
    EXPECT_EQ(read_file(hostsim::settings_file_name), settings);
    EXPECT_TRUE(changed("USERS"));
    EXPECT_EQ(read_file("USERS"), users_before);
}

TEST_F(CallFlow, GoodbyeLogsTheCallerOff) {
    make_board();
    UserRecord record = user(2);
    last_on(record, today, 12);
    write_user(2, record);
    const PcboardSys before = pcboard_sys();

    dev.caller_types("\r1" + first_guess3_secret() + "\r\rG");
    EXPECT_EQ(run_door(), 0);

    expect_same_bytes(pcboard_sys(), logged_off(before));
    // 1 minute of the call, less the 5 won: the day's usage goes down.
    UserRecord want = record;
    want.set_text(uf::last_time_on, "14:05");
    want.set_word(uf::minutes_today, 12 + 1 - 5);
    expect_same_bytes(user(2), want);

    EXPECT_EQ(caller_log(), log_record(entry_line) +
                                log_record("      **> Kairon v1.50 Closed at 14:05 <**") +
                                log_record("      Minutes Used: 1") +
                                log_record("03-09-05 (14:05)  MARY JONES Off Automatically") +
                                log_record(separator));
    EXPECT_NE(dev.line_out.find("Come back soon to Hostsim Test Board."), std::string::npos);
    EXPECT_NE(dev.line_out.find("Minutes Used: 1"), std::string::npos);
}

TEST_F(CallFlow, CarrierLostAtTheCommandPromptLogsTheCallerOff) {
    make_board();
    UserRecord record = user(2);
    last_on(record, "050301", 40);
    write_user(2, record);
    const PcboardSys before = pcboard_sys();

    TimedScript script(dev);
    dev.caller_types("\r");
    script.carrier_drops_at(5000);
    dev.caller_types_at(5000, "1");  // line noise as the line drops: not a command
    EXPECT_EQ(run_door(), 0);

    EXPECT_EQ(dev.console_out.find("I'm thinking of a number"), std::string::npos);
    expect_same_bytes(pcboard_sys(), logged_off(before));
    // A new day: the day's minutes start again from this call.
    UserRecord want = record;
    last_on(want, today, 1);
    want.set_text(uf::last_time_on, "14:05");
    expect_same_bytes(user(2), want);

    EXPECT_EQ(caller_log(), log_record(entry_line) + log_record("      Carrier Lost ...") +
                                log_record("      **> Kairon v1.50 Closed at 14:05 <**") +
                                log_record("      Minutes Used: 1") +
                                log_record("03-09-05 (14:05)  MARY JONES Off Abnormally") +
                                log_record(separator));
    EXPECT_LT(dev.waits, 30);
}

TEST_F(CallFlow, TimeRunningOutInAGameLogsTheCallerOffOnce) {
    make_board();
    PcboardSys sys = pcboard_sys();
    sys.set_word(sf::time_allowed, 1);
    write_pcboard_sys(sys);

    dev.caller_types("\r1");  // and no guess: the caller sits at the prompt
    EXPECT_EQ(run_door(), 0);

    EXPECT_NE(dev.line_out.find("1=3 Number Guess"), std::string::npos);
    EXPECT_EQ(occurrences(dev.line_out, "Time Limit Exceeded!"), 1);
    // The guess that never came is not judged: nothing of the game runs after the time-out.
    EXPECT_EQ(dev.line_out.find("Sorry,but you loose"), std::string::npos);
    expect_same_bytes(pcboard_sys(), logged_off(sys));
    EXPECT_EQ(caller_log(), log_record(entry_line) + log_record("      Time Limit Exceeded!") +
                                log_record("      **> Kairon v1.50 Closed at 14:06 <**") +
                                log_record("      Minutes Used: 2") +
                                log_record("03-09-05 (14:06)  MARY JONES Off Abnormally") +
                                log_record(separator));
    EXPECT_LT(dev.waits, 200);  // one wait a second, not a spin
}

TEST_F(CallFlow, LocalRunTakesTheSysopsKeysAndLeavesPcboardSysAlone) {
    make_board();
    const std::string sys_before = read_file("PCBOARD.SYS");
    const std::string users_before = read_file("USERS");
    backdate("PCBOARD.SYS");
    backdate("USERS");

    // The goodbye command in a LOCAL run: no logoff of its own, nothing for the host.
    dev.sysop_types("\r1" + first_guess3_secret() + "\r\rG");
    EXPECT_EQ(run_door(true), 0);

    EXPECT_EQ(dev.line_out, "");
    EXPECT_NE(dev.console_out.find("3 Number Guess"), std::string::npos);
    EXPECT_NE(dev.console_out.find(" That's right! You lucky guy you!"), std::string::npos);
    EXPECT_FALSE(changed("PCBOARD.SYS"));
    EXPECT_EQ(read_file("PCBOARD.SYS"), sys_before);
    EXPECT_TRUE(changed("USERS"));  // user record 1 written back as it was read
    EXPECT_EQ(read_file("USERS"), users_before);
    EXPECT_EQ(caller_log(),
              log_record(entry_line) + log_record("      **> Kairon v1.50 Closed at 14:05 <**"));
}

TEST_F(CallFlow, AnUnwritableSettingsFileStillHandsTheCallerBack) {
    make_board();
    const std::string settings = read_file(hostsim::settings_file_name);
    fs::permissions(path(hostsim::settings_file_name),
                    fs::perms::owner_read | fs::perms::group_read);
    const PcboardSys before = pcboard_sys();
    backdate("USERS");

    dev.caller_types("\r1" + first_guess3_secret() + "\r\rQ");
    EXPECT_EQ(run_door(), 99);  // the host learns that something failed

    PcboardSys want = before;  // ... but the caller keeps the win
    want.set_word(sf::credit, 5);
    want.set_word(sf::minutes_left, 65);
    expect_same_bytes(pcboard_sys(), want);
    EXPECT_TRUE(changed("USERS"));
    EXPECT_EQ(read_file(hostsim::settings_file_name), settings);

    const std::string told =
        "Can't rewrite the settings file " + path(hostsim::settings_file_name) + ": access denied";
    EXPECT_NE(dev.console_out.find(told), std::string::npos);
    EXPECT_NE(read_file("$door.err").find(told), std::string::npos);
    EXPECT_EQ(dev.line_out.find("Can't rewrite"), std::string::npos);  // the sysop's business
    EXPECT_EQ(caller_log(), log_record(entry_line) +
                                log_record("      Can't rewrite KAIRON.CFG: access denied") +
                                log_record("      **> Kairon v1.50 Closed at 14:05 <**"));
}

struct EventCase {
    const char* event;  // with the board's 5 minutes of margin, at 14:05
    bool runs;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << "event at " << c.event; }

class EventFlow : public CallFlow, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventFlow, GameRunsOnlyWithTwoMinutesToTheEvent) {
    const EventCase c = GetParam();
    hostsim::BoardOptions options;
    options.event = c.event;
    make_board(options);
    // A refused game must not read the settings: past the driver line they do not parse.
    if (!c.runs) write_file(hostsim::settings_file_name, "BIOS\r\nnot a number\r\n");
    const std::string settings = read_file(hostsim::settings_file_name);
    backdate(hostsim::settings_file_name);

    dev.caller_types("\rQ");
    EXPECT_EQ(run_door(), 0);

    EXPECT_EQ(dev.line_out.find(" Sorry, but an upcoming event must run!") == std::string::npos,
              c.runs);
    // The cut-back to the event leaves the caller 2 minutes.
    EXPECT_EQ(dev.line_out.find("Minutes left is -> 2") != std::string::npos, c.runs);
    EXPECT_EQ(changed(hostsim::settings_file_name), c.runs);
    if (!c.runs) {
        EXPECT_EQ(read_file(hostsim::settings_file_name), settings);
    }
    const std::string close =
        c.runs ? log_record("      **> Kairon v1.50 Closed at 14:05 <**") : std::string();
    EXPECT_EQ(caller_log(), log_record(entry_line) + close);
    // The caller goes back to the board either way.
    EXPECT_EQ(pcboard_sys().text(sf::full_name).substr(0, 10), "MARY JONES");
}

INSTANTIATE_TEST_SUITE_P(CallFlow, EventFlow,
                         ::testing::Values(EventCase{"14:12", true}, EventCase{"14:11", false}),
                         [](const auto& info) { return info.param.runs ? "Runs" : "Refuses"; });

TEST_F(CallFlow, MenuIgnoresASysopKeyAndRecoversFromCtrlK) {
    make_board();
    // The interrupt driver, whose receive rules make Ctrl-K a flush.
    std::string settings = read_file(hostsim::settings_file_name);
    settings.replace(0, 4, "INTERRUPT");
    write_file(hostsim::settings_file_name, settings);
    // A menu that looped for ever would fill this and the stalled output would end the call,
    // so a fault shows as a failure, not as a hung test.
    dev.line_room = 1 << 20;

    TimedScript script(dev);
    dev.caller_types("\r");
    script.sysop_types_at(2000, std::string("\0;", 2));  // F1 while "Command? " waits
    dev.caller_types_at(3000, "\x0b");
    dev.caller_types_at(4000, "Q");
    EXPECT_EQ(run_door(), 0);

    EXPECT_EQ(dev.line_out.find("(\xff) is not allowed dummy!"), std::string::npos);
    EXPECT_LE(occurrences(dev.line_out, "is not allowed dummy!"), 1);  // Ctrl-K at most once
    // The sysop key is ignored without drawing the menu again; Ctrl-K brings it back once.
    EXPECT_EQ(occurrences(dev.line_out, "Command? "), 2);
    EXPECT_EQ(pcboard_sys().text(sf::full_name).substr(0, 10), "MARY JONES");  // back to the board
    EXPECT_LT(dev.waits, 30);
}

}  // namespace

// A game that clears the screen and returns at once (here the lottery declined) starts a new
// page: the menu shown again gets a whole page before any "More:".
TEST_F(CallFlow, ClearedScreenStartsANewPageForTheMenu) {
    hostsim::BoardOptions options;
    options.page_length = 23;
    make_board(options);

    dev.caller_types("\r4n4n4nQ");
    EXPECT_EQ(run_door(), 0);
    EXPECT_EQ(occurrences(dev.line_out, "Do you wish to play pick 6"), 3);
    EXPECT_EQ(occurrences(dev.line_out, "More:"), 0);
}
