// The operator page and the chat: how the page ends (no answer, the caller's Ctrl-K, the
// caller gone) with either driver, and what the chat does with a caller's Ctrl-K.
#include "zorvane/sysop/chat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tools/hostsim/board.h"
#include "unit/time_fixture.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/saved_text.h"

namespace {

using namespace zorvane;
using testing_support::count_of;

std::string screen_text() {
    std::string out;
    for (int r = 1; r <= local_screen.screen.rows(); ++r)
        for (int c = 1; c <= 80; ++c) out += static_cast<char>(local_screen.screen.cell(c, r).ch);
    return out;
}

class PageAndChat : public time_testing::RemoteCall {
protected:
    void SetUp() override {
        RemoteCall::SetUp();
        local_screen_init();
        logon_at(14, 5, 60);
        host.pcboard_sys_image.set_text(sys_field::page_bell, "-1");
        host.pcboard_sys_image.set_text(sys_field::display_switch, "-1");
    }

    void use_driver(bool bios) {
        run.driver_uses_bios = bios;
        com_init();
    }

    std::string received() {
        std::string got;
        while (com_ready()) got.push_back(static_cast<char>(com_read()));
        return got;
    }

    // The dots the caller got after the page's red line.
    int dots() const {
        const std::size_t at = dev.line_out.find("Aborts.");
        return at == std::string::npos ? -1 : count_of(dev.line_out.substr(at + 7), ".");
    }
};

struct PageCase {
    const char* name;
    bool bios;
    const char* caller;  // typed 4.5 s into the page
    bool carrier_drops;  // the caller hangs up 4.5 s into the page
    int dots;
    std::int64_t lasts_ms;
    const char* left_for_the_menu;
};

TEST_F(PageAndChat, ThePageEndsAtTheCallersCtrlKOrHangUpWithEitherDriver) {
    const PageCase cases[] = {
        {"no answer", true, nullptr, false, 30, 30000, ""},
        {"a key that is no Ctrl-K, BIOS", true, "x", false, 30, 30000, "x"},
        {"a key that is no Ctrl-K, interrupt", false, "x", false, 30, 30000, "x"},
        {"Ctrl-K, interrupt", false, "\x0b", false, 5, 4500, ""},
        {"Ctrl-K, BIOS", true, "\x0b", false, 5, 4500, ""},
        {"Ctrl-K among keys, BIOS", true, "a\x0bz", false, 5, 4500, "z"},
        // a peer that has gone gets no grace (a serial carrier would get a second)
        {"hang-up, BIOS", true, nullptr, true, 5, 4500, ""},
        {"hang-up, interrupt", false, nullptr, true, 5, 4500, ""},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        use_driver(c.bios);
        const std::int64_t start = dev.now;
        if (c.caller) dev.caller_types_at(start + 4500, c.caller);
        if (c.carrier_drops) dev.carrier_lost_at = start + 4500;
        page_operator();
        EXPECT_EQ(dev.now - start, c.lasts_ms);
        EXPECT_EQ(dots(), c.dots);
        EXPECT_EQ(count_of(dev.console_out, "\a"), (c.dots + 1) / 2);
        if (!c.carrier_drops) {
            EXPECT_EQ(received(), c.left_for_the_menu);
        }
        dev.carrier_lost_at = -1;
        dev.line_out.clear();
        dev.console_out.clear();
        TearDown();
        SetUp();
    }
}

// A caller's Ctrl-K in the chat shows on neither screen, and what was typed in the same burst
// before it stays.
TEST_F(PageAndChat, ChatShowsNoCtrlKAndKeepsWhatCameBeforeIt) {
    for (bool bios : {true, false}) {
        SCOPED_TRACE(bios ? "BIOS" : "interrupt");
        use_driver(bios);
        dev.caller_types("hi\x0bthere");
        dev.carrier_lost_at = dev.now + 5000;  // the chat ends when the caller hangs up
        sysop_chat();
        EXPECT_NE(dev.line_out.find("hithere"), std::string::npos) << dev.line_out;
        EXPECT_EQ(dev.line_out.find('\x0b'), std::string::npos);
        EXPECT_NE(screen_text().find("hithere"), std::string::npos);
        EXPECT_EQ(screen_text().find('\x0b'), std::string::npos);
        EXPECT_FALSE(com.ctrl_k_is_key);  // a Ctrl-K flushes again after the chat
        dev.carrier_lost_at = -1;
        dev.line_out.clear();
        TearDown();
        SetUp();
    }
}

// The node file of a board made by the stand-in host is read as a host's: both occupied nodes
// are listed, and a chat request written into it reaches this node.
TEST_F(PageAndChat, NodesOfAHostsimBoardAreListedAndTheirRequestsFound) {
    hostsim::BoardOptions options;
    options.node = "2";
    const std::string board = (dir / "board").string();
    ASSERT_TRUE(hostsim::make_board(board, options));
    BoardSetup& b = host.board_setup;
    savestr(b.node_status_file, board + "/NODES");
    b.multi_node = true;
    savestr(b.node_id, "2");
    show_node_status();
    EXPECT_NE(dev.line_out.find(" 1     Available for Chat      PAT REGULAR - Lakeside, US"),
              std::string::npos)
        << dev.line_out;
    EXPECT_NE(dev.line_out.find(" 2     Out of Code in Door     MARY JONES - Riverside, US"),
              std::string::npos);

    std::fstream nodes(board + "/NODES", std::ios::in | std::ios::out | std::ios::binary);
    nodes.write("2 ", 2);  // node 1 asks node 2 for a chat
    nodes.close();
    dev.line_out.clear();
    check_node_chat();
    EXPECT_NE(dev.line_out.find("(PAT REGULAR) on node (1) wants to CHAT with you!"),
              std::string::npos)
        << dev.line_out;
}

}  // namespace
