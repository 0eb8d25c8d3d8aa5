// What the games give and take shows on the sysop's status line at once: the call's net in
// whole minutes, as the credit counts them.
#include <gtest/gtest.h>

#include <string>

#include "game/games.h"
#include "unit/time_fixture.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/sysop/sysop_keys.h"

namespace {

using namespace zorvane;

std::string status_row() {
    std::string out;
    const int row = local_screen.main_window_rows + 2;
    for (int c = 1; c <= 80; ++c) out += static_cast<char>(local_screen.screen.cell(c, row).ch);
    return out;
}

class Wager : public time_testing::RemoteCall {
protected:
    void SetUp() override {
        RemoteCall::SetUp();
        local_screen_init();
        host.pcboard_sys_image.set_text(sys_field::display_switch, "-1");
        host.pcboard_sys_image.set_word(sys_field::credit, 0);
        logon_at(14, 5, 60);
        open_status_area();
    }
};

TEST_F(Wager, TheCallsNetShowsOnTheStatusLineAsItChanges) {
    EXPECT_EQ(status_row().find("Net"), std::string::npos);  // nothing before the first game
    struct Step {
        int seconds;
        const char* shown;
        int credit;
    } steps[] = {
        {300, "Net +5 ", 5}, {-30, "Net +4 ", 4},  {-30, "Net +4 ", 4},
        {-240, "Net 0 ", 0}, {-90, "Net -1 ", -1},
    };
    for (const Step& s : steps) {
        kairon::wager(s.seconds);
        EXPECT_NE(status_row().find(s.shown), std::string::npos) << s.seconds << status_row();
        EXPECT_EQ(host.pcboard_sys_image.word(sys_field::credit), s.credit);
    }
    EXPECT_EQ(dev.line_out, "");
}

}  // namespace
