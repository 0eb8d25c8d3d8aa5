#include "zorvane/lifecycle/time_limits.h"

#include <vector>

#include "time_fixture.h"
#include "zorvane/console/macros.h"
#include "zorvane/sysop/chat.h"
#include "zorvane/util/mbf.h"

namespace {

using namespace zorvane;
using time_testing::count_of;

class TimeLimits : public time_testing::RemoteCall {
protected:
    std::int16_t sys(Field f) const { return host.pcboard_sys_image.word(f); }
    void set_sys(Field f, int v) {
        host.pcboard_sys_image.set_word(f, static_cast<std::int16_t>(v));
    }

    void schedule_event(const char* at, int margin) {
        host.board_setup.event_active = true;
        host.board_setup.event_time = at;
        host.board_setup.event_margin = static_cast<std::int16_t>(margin);
    }
};

TEST_F(TimeLimits, UsedAndLeftCountOneMidnightCrossing) {
    logon_at(23, 50, 60);
    set_sys(sys_field::prior_minutes, 7);
    set_sys(sys_field::credit, -3);
    dev.set_time_of_day(0, 5);
    EXPECT_EQ(minutes_used(), 15);
    EXPECT_EQ(minutes_left(), 60 - 15 + 7 - 3);
    EXPECT_EQ(sys(sys_field::minutes_left), 49);  // stored for the host and "$TIME$"

    dev.set_time_of_day(0, 5 + 60);
    EXPECT_EQ(minutes_left(), -11);  // not clamped at 0
    EXPECT_EQ(sys(sys_field::minutes_left), -11);
}

TEST_F(TimeLimits, EventCutsTheTimeOnceWithItsNotice) {
    logon_at(23, 0, 150);
    schedule_event("01:00", 5);
    dev.set_time_of_day(23, 30);
    EXPECT_EQ(minutes_left(), 120);
    EXPECT_EQ(minutes_to_event(), 85);

    EXPECT_FALSE(event_limit_check(false));
    EXPECT_NE(dev.line_out.find(
                  "Time limit reduced from (120) because an event is scheduled in 85 minutes.\r\n"),
              std::string::npos)
        << dev.line_out;
    EXPECT_EQ(minutes_left(), 85);
    EXPECT_EQ(sys(sys_field::event_adjustment), -35);

    // A win under the same event never passes the deadline, and the notice is not repeated.
    adjust_time(600);
    EXPECT_EQ(sys(sys_field::credit), 10);
    EXPECT_EQ(minutes_left(), 85);
    EXPECT_EQ(count_of(dev.line_out, "Time limit reduced"), 1);
    // A loss is not given back by the event.
    adjust_time(-600);
    EXPECT_EQ(minutes_left(), 75);
}

TEST_F(TimeLimits, EventInsideTheMarginShowsZeroMinutes) {
    logon_at(14, 0, 60);
    schedule_event("14:10", 10);
    dev.set_time_of_day(14, 5);
    EXPECT_EQ(minutes_to_event(), -5);
    event_limit_check(false);
    EXPECT_NE(dev.line_out.find("an event is scheduled in 0 minutes."), std::string::npos)
        << dev.line_out;
    EXPECT_EQ(minutes_left(), -5);
}

TEST_F(TimeLimits, EventAnswersAtExit) {
    logon_at(14, 0, 60);
    EXPECT_EQ(minutes_to_event(), 9999);
    EXPECT_FALSE(event_limit_check(true));  // no event active

    schedule_event("14:30", 5);
    host.board_setup.event_no_shortening = true;
    dev.set_time_of_day(14, 20);
    EXPECT_FALSE(event_limit_check(true));
    EXPECT_EQ(minutes_left(), 40);  // no cut, no notice
    EXPECT_EQ(dev.line_out.find("Time limit reduced"), std::string::npos);

    dev.set_time_of_day(14, 35);
    EXPECT_TRUE(event_limit_check(true));  // the event's time has passed
    host.board_setup.event_no_shortening = false;
    EXPECT_TRUE(event_limit_check(true));
}

TEST_F(TimeLimits, EventTimesThatAreNoTimeOfDayScheduleNothing) {
    logon_at(14, 0, 60);
    for (const char* at : {"", "1400", "25:00", "14:6", "ab:cd", "14:30x"}) {
        schedule_event(at, 0);
        EXPECT_EQ(minutes_to_event(), 9999) << at;
        EXPECT_FALSE(event_limit_check(true)) << at;
    }
    schedule_event("9:30", 0);  // a one-digit hour is still a time: 9:30 of the next day
    EXPECT_EQ(minutes_to_event(), 24 * 60 - (14 * 60 - 9 * 60 - 30));
}

TEST_F(TimeLimits, TimeLimitEndsTheCallOnlyInEnforcedModes) {
    struct Case {
        char mode;
        bool chat;
        bool ends;
    } cases[] = {{'-', false, true},
                 {'N', false, true},
                 {'K', false, false},
                 {'G', false, false},
                 {'-', true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " chat=" << c.chat);
        run.logoff_pending = false;
        dev.line_out.clear();
        run.mode_letter = c.mode;
        chat.sysop_chat_active = c.chat;
        logon_at(14, 0, 10);
        dev.set_time_of_day(14, 30);  // 20 minutes past the limit
        time_limit_check();
        time_limit_check();
        EXPECT_EQ(run.logoff_pending, c.ends);
        EXPECT_EQ(count_of(dev.line_out, "Time Limit Exceeded!"), c.ends ? 1 : 0);
    }
    EXPECT_EQ(count_of(log_text(), "      Time Limit Exceeded!"), 2);  // one for each call ended
}

TEST_F(TimeLimits, TimeLimitWaitsForTheLastMinute) {
    logon_at(14, 0, 10);
    dev.set_time_of_day(14, 9, 59);
    time_limit_check();
    EXPECT_FALSE(run.logoff_pending);
    dev.set_time_of_day(14, 10);
    time_limit_check();
    EXPECT_TRUE(run.logoff_pending);
}

// Each row is one call: the seconds given to adjust_time in turn, and the credit after each.
// Seconds short of a minute are kept for the rest of the call, never dropped.
TEST_F(TimeLimits, AdjustTimeKeepsTheSecondsShortOfAMinute) {
    const struct {
        std::vector<std::int32_t> seconds;
        std::vector<int> credit;
    } calls[] = {
        {{-30, -30}, {0, -1}},  // two 30-second penalties take one minute
        {{90, -30}, {1, 1}},    // 90 seconds won, 30 lost: one minute
        {{-59, -1}, {0, -1}},
        {{59, 1}, {0, 1}},
        {{-119, -1}, {-1, -2}},
        {{150, -30, -30}, {2, 2, 1}},
        {{300, -30, -30, 60}, {5, 4, 4, 5}},  // the credit is the call's seconds in minutes
        {{-30, 300}, {0, 4}},
    };
    for (const auto& call : calls) {
        time_state = {};
        set_sys(sys_field::credit, 0);
        for (std::size_t i = 0; i < call.seconds.size(); ++i) {
            adjust_time(call.seconds[i]);
            EXPECT_EQ(sys(sys_field::credit), call.credit[i])
                << "adjustment " << i << " of the call starting " << call.seconds[0];
        }
    }
}

TEST_F(TimeLimits, HugeAmountsStopAtTheFieldsLimitsInsteadOfWrapping) {
    logon_at(14, 0, 120);
    set_sys(sys_field::credit, 32000);
    adjust_time(1000 * 60);
    EXPECT_EQ(sys(sys_field::credit), 32767);
    EXPECT_EQ(minutes_left(), 32767);  // 120 + 32767 would wrap to a negative time
    time_limit_check();
    EXPECT_FALSE(run.logoff_pending);

    adjust_time(-2'000'000'000);
    EXPECT_EQ(sys(sys_field::credit), -32768);
    EXPECT_EQ(minutes_left(), 120 - 32768);
}

TEST_F(TimeLimits, TimePromptsShowUsedAndLeft) {
    logon_at(14, 0, 60);
    dev.set_time_of_day(14, 25);
    minutes_left();
    show_time_used_left();
    show_time_prompt(false);
    EXPECT_EQ(dev.line_out, "(25 used, 35 left) (35 left) ");
}

TEST_F(TimeLimits, DownloadAllowance) {
    const struct {
        int limit_k, extra_k;
        double downloaded_bytes;
        int k_left;
    } cases[] = {
        {100, 0, 150 * 1024.0, 0},                          // more than allowed: never negative
        {100, 10, 10 * 1024.0, 100}, {100, 0, 1023.0, 99},  // a started kilobyte counts as used
        {32767, 5, 5e6, 32772},                             // unlimited: downloads do not count
        {32767, 40000, 0.0, 65535},                         // capped at 65535
    };
    for (const auto& c : cases) {
        set_sys(sys_field::download_limit, c.limit_k);
        host.user_record.set_word(user_field::extra_download_k,
                                  static_cast<std::int16_t>(c.extra_k));
        std::uint8_t mbf[8];
        real_to_mbf_double(c.downloaded_bytes, mbf);
        std::copy(mbf, mbf + 8, host.user_record.bytes + user_field::bytes_today.offset);
        EXPECT_EQ(download_k_left(), c.k_left)
            << c.limit_k << " " << c.extra_k << " " << c.downloaded_bytes;
    }
}

}  // namespace
