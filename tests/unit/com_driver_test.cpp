#include "zorvane/comm/com_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"

using namespace zorvane;
using testing_support::FakeDevice;

namespace {

enum class Driver { interrupt, bios, pcbtrap };

// A remote caller on port 1, logged on at the fake clock's 14:05 with an hour to go.
void remote_caller() {
    testing_support::reset_door_state();
    output.local_login = false;
    host.board_setup.port_number = 1;
    run.mode_letter = '-';
    host.pcboard_sys_image.set_word(sys_field::logon_minute, 14 * 60 + 5);
    host.pcboard_sys_image.set_word(sys_field::time_allowed, 60);
}

class ComTest : public ::testing::Test {
protected:
    FakeDevice dev;

    void SetUp() override {
        remote_caller();
        unsetenv("COMBASE");
        unsetenv("COMIRQ");
        host.pcboard_sys_image.set_text(sys_field::port_speed, "19200");
        host.pcboard_sys_image.set_text(sys_field::connect_speed, "19200");
    }
    void TearDown() override {
        unsetenv("COMBASE");
        unsetenv("COMIRQ");
    }

    void start(Driver driver = Driver::interrupt) {
        run.driver_uses_bios = driver != Driver::interrupt;
        run.driver_bios_plain = driver != Driver::pcbtrap;
        com_init();
    }

    std::string received() {
        std::string got;
        while (com_ready()) got.push_back(static_cast<char>(com_read()));
        return got;
    }

    // The output was flushed: the caller's next text comes after "^K" on a line of its own.
    bool next_text_shows_the_flush() {
        const std::size_t before = dev.line_out.size();
        put_raw("next");
        const std::string shown = dev.line_out.substr(before);
        const bool flushed = shown == "^K\r\nnext" || shown == "\r\n^K\r\nnext";
        EXPECT_TRUE(flushed || shown == "next") << shown;
        return flushed;
    }

    // Output held by the caller with `texts` texts of 255 bytes queued.
    void hold_with_queue(int texts) {
        dev.caller_types("\x13");
        for (int i = 0; i < texts; ++i) com_send(std::string(255, static_cast<char>('a' + i)));
        ASSERT_TRUE(com.output_held);
        ASSERT_EQ(dev.line_out, "");
    }
};

struct ReceiveCase {
    const char* name;
    Driver driver;
    bool seven_bit;
    bool pause_off;
    std::string in, out;
    bool ctrl_k_key = false;
};

// A look-up by name can take a while (directory scans, a slow disk): what the door has
// gathered for the caller, such as the refusal of a key, goes to the line before it.
TEST_F(ComTest, WhatIsGatheredGoesOutBeforeAFileIsLookedUp) {
    start();
    com_queue("(X) is not allowed");  // queued; the transmitter is not started
    ASSERT_EQ(dev.line_out, "");
    EXPECT_FALSE(dos_exists("NO-SUCH.FIL"));
    EXPECT_EQ(dev.line_out, "(X) is not allowed");
    ASSERT_FALSE(dev.line_flushed_at.empty());
    EXPECT_EQ(dev.line_flushed_at.front(), dev.line_out.size());
}

TEST_F(ComTest, ReceiveRules) {
    // clang-format off
    const ReceiveCase cases[] = {
        {"plain", Driver::interrupt, false, false, "abc", "abc"},
        {"227 dropped", Driver::interrupt, false, false, "a\xe3" "b", "ab"},
        {"7-bit", Driver::interrupt, true, false, "\xc1", "A"},
        {"hold, next byte lost", Driver::interrupt, false, false, "\x13xab", "ab"},
        {"pause char off: Ctrl-S is a key", Driver::interrupt, false, true, "\x13", "\x13"},
        {"pause char off: 255 holds nothing", Driver::interrupt, false, true, "\xff" "ab", "\xff" "ab"},
        {"BIOS takes every byte", Driver::bios, true, false, "\x13x\xe3\xc1", "\x13x\xe3\xc1"},
        // seven-bit: the parity bit is cleared before the byte is looked at
        {"7-bit: odd-parity c", Driver::interrupt, true, false, "\xe3", "c"},
        {"7-bit: Ctrl-K with parity flushes", Driver::interrupt, true, false, "ab\x8b" "cd", "cd"},
        {"7-bit: Ctrl-S with parity holds", Driver::interrupt, true, false, "\x93xab", "ab"},
        {"Ctrl-K as a key keeps what came before", Driver::interrupt, false, false, "ab\x0b" "cd",
         "ab\x0b" "cd", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::reset_door_state();
        output.local_login = false;
        host.board_setup.port_number = 1;
        host.seven_bit = c.seven_bit;
        start(c.driver);
        com_send("");  // the pause character is on after a send
        if (c.pause_off) com_pause_char_off();
        com_ctrl_k_as_key(c.ctrl_k_key);
        dev.caller_types(c.in);
        EXPECT_EQ(received(), c.out);
        EXPECT_FALSE(com.output_held);
        EXPECT_EQ(next_text_shows_the_flush(),
                  c.in.find_first_of("\x0b\x8b") != std::string::npos && !c.ctrl_k_key &&
                      c.driver == Driver::interrupt);
    }
    com_ctrl_k_as_key(false);
}

TEST_F(ComTest, CallerCtrlKFlushesQueuesTypeAheadAndStackedInput) {
    start();
    keys.stacked_input = "12 7";
    output.local_type_ahead = "q";
    // clang-format off
    dev.caller_types("ab\x0b" "cd");
    // clang-format on
    EXPECT_EQ(received(), "cd");
    EXPECT_TRUE(next_text_shows_the_flush());
    EXPECT_EQ(keys.stacked_input.view(), "");
    EXPECT_EQ(output.local_type_ahead.view(), "");
}

// Where only the caller's Ctrl-K matters, the BIOS driver's bytes are looked through for it:
// the flush is the interrupt driver's, and what came after the Ctrl-K is kept.
TEST_F(ComTest, BiosDriverTakesACtrlKWhereAsked) {
    start(Driver::bios);
    dev.caller_types("ab");
    com_take_ctrl_k();
    EXPECT_FALSE(next_text_shows_the_flush());
    // clang-format off
    dev.caller_types("\x0b" "cd\x0b" "ef");
    // clang-format on
    keys.stacked_input = "12 7";
    com_take_ctrl_k();
    EXPECT_EQ(keys.stacked_input.view(), "");
    EXPECT_EQ(received(), "ef");
    EXPECT_TRUE(next_text_shows_the_flush());
}

TEST_F(ComTest, FullReceiveQueueLosesFurtherBytes) {
    start();
    dev.caller_types(std::string(3000, 'x') + "yz");
    com_service();
    EXPECT_EQ(com.receive.count, 3000);
    std::string got = received();
    EXPECT_EQ(got, std::string(3000, 'x'));
}

TEST_F(ComTest, HeldOutputResumesOnTheNextByteWhichIsLost) {
    start();
    dev.caller_types("\x13");
    com_send("abc");
    EXPECT_EQ(dev.line_out, "");
    dev.caller_types("z");
    com_service();
    EXPECT_EQ(dev.line_out, "abc");
    EXPECT_FALSE(com_ready());
}

TEST_F(ComTest, QueueGoesOutInOneWriteAndARingInTwoPieces) {
    start();
    hold_with_queue(10);
    dev.line_room = 2000;
    dev.caller_types("r");
    com_service();
    ASSERT_EQ(dev.line_writes.size(), 1u);
    EXPECT_EQ(dev.line_writes[0], 2000);
    // 550 bytes wait at the end of the ring; 600 more wrap round to its start.
    for (char c : {'x', 'y', 'z'}) com_send(std::string(200, c));
    dev.line_room = 1 << 30;
    com_service();
    ASSERT_GE(dev.line_writes.size(), 3u);
    EXPECT_EQ(dev.line_writes[dev.line_writes.size() - 2], 1000);
    EXPECT_EQ(dev.line_writes.back(), 150);
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += std::string(255, static_cast<char>('a' + i));
    expected += std::string(200, 'x') + std::string(200, 'y') + std::string(200, 'z');
    EXPECT_EQ(dev.line_out, expected);
}

// Above 2700 queued bytes the sender blocks until the caller resumes, without spinning.
TEST_F(ComTest, SenderBlocksAbove2700UntilResumed) {
    start();
    hold_with_queue(11);
    dev.caller_types_at(60000, "r");
    com_send("end");
    EXPECT_GE(dev.now, 60000);
    EXPECT_LT(dev.waits, 100);
    EXPECT_EQ(dev.line_out.size(), 11u * 255 + 3);
    EXPECT_TRUE(dev.line_out.ends_with("end"));
}

// A block of lines goes straight to the line when nothing is queued. Held by the caller or
// stopped by a full line for a minute, it waits (the interrupt driver under the queue's
// throttle) and then ends with a whole line, so that the door looks at its keyboard before the
// rest goes; a Ctrl-K on a full line ends it where it flushed.
TEST_F(ComTest, BlocksGoWholeWaitTheirShareOrStopAtAFlush) {
    std::string block;
    for (int n = 0; block.size() < 20000; ++n) block += "line " + std::to_string(n) + "\r\n";
    enum class Outcome { whole, part, cut };
    struct Case {
        const char* what;
        Driver driver;
        bool held;
        int room;          // bytes the line takes
        bool drains;       // and then all, a minute later
        const char* then;  // what the caller types a minute later
        Outcome outcome;
    } cases[] = {{"free line", Driver::interrupt, false, 1 << 30, false, "", Outcome::whole},
                 {"held, resumed", Driver::interrupt, true, 1 << 30, false, "r", Outcome::part},
                 {"full line, cut", Driver::interrupt, false, 5000, false, "\x0b", Outcome::cut},
                 {"BIOS, free line", Driver::bios, false, 1 << 30, false, "", Outcome::whole},
                 {"BIOS, full a minute", Driver::bios, false, 5003, true, "", Outcome::part}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDevice d;
        start(c.driver);
        d.line_room = c.room;
        if (c.drains) d.line_drains_at = 60000;
        if (c.held) {
            d.caller_types("\x13");
            com_service();
        }
        d.caller_types_at(60000, c.then);
        std::size_t taken = com_send_block(block);
        EXPECT_LT(d.waits, 100);  // waited without spinning
        switch (c.outcome) {
            case Outcome::whole:
                EXPECT_EQ(taken, block.size());
                EXPECT_EQ(d.line_out, block);
                EXPECT_EQ(d.line_writes.size(), 1u);  // in one piece
                break;
            case Outcome::part:
                EXPECT_GE(d.now, 60000);
                ASSERT_LT(taken, block.size());
                EXPECT_EQ(block[taken - 1], '\n');
                EXPECT_EQ(d.line_out, block.substr(0, taken));
                for (int round = 0; round < 10 && taken < block.size(); ++round)
                    taken += com_send_block(block.substr(taken));
                EXPECT_EQ(d.line_out, block);
                break;
            case Outcome::cut:
                EXPECT_LT(taken, block.size());
                EXPECT_EQ(d.line_out, block.substr(0, 5000));
                d.line_room = 1 << 30;
                put_raw("next");
                EXPECT_TRUE(d.line_out.ends_with("^K\r\nnext")) << d.line_out.substr(4990);
        }
    }
}

TEST_F(ComTest, LineLossEndsAHeldTransmitWait) {
    for (bool sighup : {false, true}) {
        SCOPED_TRACE(sighup ? "SIGHUP" : "carrier");
        remote_caller();
        FakeDevice d;
        start();
        d.caller_types("\x13");
        for (int i = 0; i < 11; ++i) com_send(std::string(255, 'a'));
        ASSERT_TRUE(com.output_held);
        if (sighup)
            d.hangup = true;
        else
            d.carrier = false;
        com_send("more");
        EXPECT_EQ(com.transmit.count, 0);
        EXPECT_FALSE(com.output_held);
        EXPECT_TRUE(com.carrier_lost_for_good);
        EXPECT_FALSE(carrier_present());
        EXPECT_TRUE(run.logoff_pending);  // through carrier_check
        EXPECT_LT(d.now, 5000);
    }
}

enum class Stall { held, held_after_partial_write, cts_low };

struct StallCase {
    const char* name;
    std::int16_t keyboard_timeout;
    Stall how;
    std::int64_t limit_ms;
};

// Output that makes no progress ends the call after the keyboard time-out.
TEST_F(ComTest, StalledOutputEndsTheCall) {
    const StallCase cases[] = {
        {"held, 3 minutes", 3, Stall::held, 180000},
        {"held, no time-out given", 0, Stall::held, 600000},
        {"held while the line has room again", 3, Stall::held_after_partial_write, 180000},
        {"CTS low, 1 minute", 1, Stall::cts_low, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remote_caller();
        host.board_setup.keyboard_timeout = c.keyboard_timeout;
        FakeDevice d;
        start();
        if (c.how == Stall::cts_low) d.cts = false;
        if (c.how == Stall::held_after_partial_write) {
            d.line_room = 100;
            com_send(std::string(255, 'a'));
            ASSERT_TRUE(com.writer_blocked);
            d.line_room = 1 << 30;
        }
        if (c.how != Stall::cts_low) d.caller_types("\x13");
        for (int i = 0; i < 12; ++i) com_send(std::string(255, 'a'));
        EXPECT_GE(d.now, c.limit_ms);
        EXPECT_LT(d.now, c.limit_ms + 2000);
        EXPECT_LT(d.waits, c.limit_ms / 90);  // blocking waits, not a spin
        EXPECT_FALSE(com.output_held);
        EXPECT_TRUE(run.logoff_pending);  // through keyboard_expired
        // Output the caller held goes on once the hold is over; a line that took nothing
        // is not written again.
        com_send("bye");
        EXPECT_EQ(d.line_out.ends_with("bye"), c.how != Stall::cts_low);
    }
}

struct DeafLineCase {
    const char* name;
    Driver driver;
    std::int16_t keyboard_timeout;
    std::int16_t minutes_allowed;
    std::int64_t ends_at_ms;  // the keyboard time-out or the end of the caller's time
};

// A caller who never reads: the line takes nothing. The first wait ends at the keyboard
// time-out or at the end of the caller's time, whichever comes first; what the door writes
// afterwards (the logoff screen, the drains before hang-up and exit) waits no more than once
// again for the drain limit.
TEST_F(ComTest, ALineThatTakesNothingHoldsTheCallOnlyUntilItsTimeOut) {
    const DeafLineCase cases[] = {
        {"interrupt driver, keyboard time-out", Driver::interrupt, 1, 60, 60000},
        {"BIOS driver, keyboard time-out", Driver::bios, 1, 60, 60000},
        {"escape-erasing BIOS driver, keyboard time-out", Driver::pcbtrap, 1, 60, 60000},
        {"interrupt driver, time limit", Driver::interrupt, 10, 2, 120000},
        {"BIOS driver, time limit", Driver::bios, 10, 2, 120000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remote_caller();
        host.board_setup.keyboard_timeout = c.keyboard_timeout;
        host.pcboard_sys_image.set_word(sys_field::time_allowed, c.minutes_allowed);
        FakeDevice d;
        d.line_room = 0;
        start(c.driver);
        const std::string text = "\x1b[1;33m" + std::string(245, 'a');
        for (int i = 0; i < 40; ++i) com_send(text);
        EXPECT_TRUE(run.logoff_pending);
        run.shutting_down = true;
        for (int i = 0; i < 40; ++i) com_send(text);  // the logoff screen
        hang_up();
        com_shutdown();
        EXPECT_GE(d.now, c.ends_at_ms);
        EXPECT_LE(d.now, c.ends_at_ms + 10000 + 2000);
        EXPECT_LT(d.waits, 1000);  // blocking waits, not a spin
        EXPECT_EQ(d.line_out, "");
    }
}

// A normal return to the board whose last output does not drain is not logged as a time-out.
TEST_F(ComTest, AStalledDrainAtTheEndOfANormalCallEndsItQuietly) {
    dev.line_room = 0;
    start();
    com_send(std::string(255, 'a'));
    run.shutting_down = true;
    com_shutdown();
    EXPECT_EQ(dev.now, 10000);
    EXPECT_FALSE(run.logoff_pending);
}

struct HangUpCase {
    bool serial;
    const char* connect_speed;
    std::int64_t pause_ms;
};

TEST_F(ComTest, HangUpPausesForTheModemThenDropsDtr) {
    const HangUpCase cases[] = {{true, "2400", 5000}, {true, "19200", 2000}, {false, "2400", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect_speed);
        dev.serial_tty = c.serial;
        host.pcboard_sys_image.set_text(sys_field::connect_speed, c.connect_speed);
        start();
        const std::int64_t before = dev.now;
        hang_up();
        EXPECT_EQ(dev.now - before, c.pause_ms);
        EXPECT_FALSE(dev.dtr);
    }
}

TEST_F(ComTest, DrainsBeforeHangUpAndShutDownLastAtMostTenSeconds) {
    dev.serial_tty = true;
    start();
    hold_with_queue(3);
    hang_up();
    EXPECT_EQ(dev.now, 10000 + 2000);
    EXPECT_FALSE(dev.dtr);
    EXPECT_EQ(com.transmit.count, 0);

    hold_with_queue(3);
    const std::int64_t before = dev.now;
    com_shutdown();
    EXPECT_EQ(dev.now - before, 10000);
    EXPECT_TRUE(run.driver_uses_bios);
    com_send("after");  // later output goes through the BIOS driver
    EXPECT_EQ(dev.line_out, "after");
}

// PCBTRAP is the BIOS driver: nothing is taken back on the local screen after a sequence.
TEST_F(ComTest, PcbtrapSendsAsTheBiosDriverAndLeavesTheLocalScreenAlone) {
    start(Driver::pcbtrap);
    com_send("\x1b[1;33mAB");
    com_send("\x1b[1;3");
    com_send("3mCD");
    EXPECT_EQ(dev.line_out, "\x1b[1;33mAB\x1b[1;33mCD");
    EXPECT_EQ(dev.console_out, "");
    EXPECT_EQ(dev.line_writes.size(), 3u);  // each text in one write
}

struct PortCase {
    int port;
    const char* combase;
    const char* comirq;
    bool opens;
    int expected_port;
    unsigned base, irq;
};

TEST_F(ComTest, PortNumberBaseAndIrq) {
    const PortCase cases[] = {
        {1, nullptr, nullptr, true, 1, 0x3F8, 4},
        {8, nullptr, nullptr, true, 8, 0x3E8, 5},
        {2, "1016", "4", true, 2, 0x3F8, 4},
        {2, "3F8", nullptr, true, 2, 38, 3},  // decimal digits only
        {5, nullptr, nullptr, true, 0, 0, 0},
        {6, "1016", nullptr, true, 0, 0, 0},
        {5, "1016", "4", true, 5, 0x3F8, 4},
        {9, nullptr, nullptr, true, 0, 0, 0},
        {0, nullptr, nullptr, true, 0, 0, 0},
        {1, nullptr, nullptr, false, 0, 0, 0},  // a port that cannot be opened
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        testing_support::reset_door_state();
        output.local_login = false;
        c.combase ? setenv("COMBASE", c.combase, 1) : unsetenv("COMBASE");
        c.comirq ? setenv("COMIRQ", c.comirq, 1) : unsetenv("COMIRQ");
        dev.attach_ok = c.opens;
        dev.line_out.clear();
        host.board_setup.port_number = c.port;
        start();
        EXPECT_EQ(com.port_number, c.expected_port);
        if (c.expected_port) {
            EXPECT_EQ(com.base, c.base);
            EXPECT_EQ(com.irq, c.irq);
        }
        com_send("x");
        EXPECT_EQ(dev.line_out, c.expected_port ? "x" : "");
    }
}

TEST_F(ComTest, LocalLoginOpensNoPort) {
    output.local_login = true;
    start();
    EXPECT_EQ(com.port_number, 0);
    EXPECT_FALSE(dev.attached);
    EXPECT_FALSE(com_ready());
}

TEST_F(ComTest, CarrierPresence) {
    host.board_setup.port_number = 0;
    start();
    EXPECT_FALSE(carrier_present());  // a remote run without a port
    EXPECT_EQ(com_read(), abort_key);

    host.board_setup.port_number = 1;
    com_init();
    EXPECT_TRUE(carrier_present());
    dev.hangup = true;
    EXPECT_FALSE(carrier_present());
    dev.hangup = false;
    EXPECT_FALSE(carrier_present());  // gone for good after SIGHUP or SIGTERM
}

TEST_F(ComTest, ComReadGivesAbortKeyWhenTheCarrierGoes) {
    start();
    dev.carrier = false;
    com.output_held = true;
    EXPECT_EQ(com_read(), abort_key);
    EXPECT_FALSE(com.output_held);
}

TEST_F(ComTest, DtrFollowsLowerAndRaise) {
    start();
    EXPECT_TRUE(dev.dtr);
    lower_dtr();
    EXPECT_FALSE(dev.dtr);
    raise_dtr();
    EXPECT_TRUE(dev.dtr);
}

int count_of(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
        ++n;
    return n;
}

TEST_F(ComTest, GoOffHookTalksOnlyToARealModem) {
    savestr(host.board_setup.off_hook_command, "ATH1M0");
    start();
    go_off_hook();  // a pty, pipe or socket has no modem behind it
    EXPECT_EQ(dev.line_out, "");
    EXPECT_EQ(dev.console_out, "");

    dev.serial_tty = true;
    go_off_hook();
    EXPECT_EQ(count_of(dev.line_out, "ATH1M0\r"), 6);  // a modem that never answers
    EXPECT_TRUE(dev.console_out.starts_with("Going Off-Hook ..."));
    EXPECT_TRUE(dev.console_out.ends_with("\r\n"));
}

TEST_F(ComTest, GoOffHookReadsBoundedModemLines) {
    savestr(host.board_setup.off_hook_command, "ATH1");
    dev.serial_tty = true;
    start();
    std::string chatter;
    for (int i = 0; i < 300; ++i) chatter += "AT\r\n";
    dev.caller_types(chatter);
    go_off_hook();
    EXPECT_EQ(count_of(dev.line_out, "ATH1\r"), 6);
    EXPECT_GT(com.receive.count, 0);  // lines were left unread
}

}  // namespace
