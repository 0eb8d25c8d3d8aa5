// The ledger's day in a whole call in-process: the scripted clock crosses midnight while the
// caller is in the door.
#include <gtest/gtest.h>

#include "flow/call_fixture.h"
#include "game/ledger.h"

namespace {

using namespace flow_testing;
namespace sf = zorvane::sys_field;

TEST_F(CallFlow, ADayThatEndsDuringTheCallGivesTheCallerTheNewDaysGames) {
    make_board();
    zorvane::PcboardSys sys = pcboard_sys();
    sys.set_word(sf::logon_minute, 23 * 60 + 58);
    sys.set_text(sf::logon_time, "23:58");
    write_pcboard_sys(sys);
    dev.set_time_of_day(23, 58, 30);
    write_file("KAIRON.INI", "daily_plays = 1\n");

    // A lost 9-number guess, a second game refused, and after midnight the new day's game.
    dev.caller_types("\r2X\r\r2");
    dev.caller_types_at(dev.now + 120'000, "2X\r\rQ");
    EXPECT_EQ(run_door(), 0);

    EXPECT_EQ(occurrences(dev.line_out, "You have played today's limit of 1 game."), 1);
    EXPECT_EQ(occurrences(dev.line_out, "WRONG! You loose 60 seconds!"), 2);
    EXPECT_EQ(pcboard_sys().word(sf::credit), -2);
    kairon::Ledger ledger;
    ASSERT_TRUE(ledger.open(path("KAIRON.DB"), false)) << ledger.error();
    const auto rows = ledger.report("");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].day, "2005-03-09");
    EXPECT_EQ((*rows)[1].day, "2005-03-10");
    for (const kairon::ReportRow& r : *rows) {
        EXPECT_EQ(r.caller, "MARY JONES");
        EXPECT_EQ(r.plays, 1);
        EXPECT_EQ(r.lost, 1);
    }
}

}  // namespace
