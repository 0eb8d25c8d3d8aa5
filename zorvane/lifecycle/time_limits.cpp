// Time allowed, used and left for the call, the cut-back before a scheduled event, and the
// adjustments the games and the sysop make. Every figure is kept in the time fields of
// PCBOARD.SYS, so that the host sees the caller's new time when the image is written back.
#include "zorvane/lifecycle/time_limits.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/busy_flag.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/sysop/chat.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/door_record.h"
#include "zorvane/util/mbf.h"

namespace zorvane {

DOOR_RECORD TimeState time_state;

namespace {

constexpr int minutes_per_day = 1440;
constexpr std::int16_t no_event = 9999;
constexpr std::int16_t unlimited_download_k = 32767;

std::int16_t sys_word(Field f) { return host.pcboard_sys_image.word(f); }
void set_sys_word(Field f, std::int64_t v) { host.pcboard_sys_image.set_word(f, clamp_minutes(v)); }

std::int16_t logon_minute() { return sys_word(sys_field::logon_minute); }

// Minutes since midnight now, on the logon's day: one crossing of midnight adds a day.
int minute_of_call() {
    int now = minutes_since_midnight();
    if (now < logon_minute()) now += minutes_per_day;
    return now;
}

int minutes_since_logon() { return minute_of_call() - logon_minute(); }

// The event time "HH:MM" (a one-digit hour is accepted too) as minutes since midnight; nothing
// for a text that is not a time of day, which counts as no event at all.
std::optional<int> event_minute(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    const std::size_t colon = t.find(':');
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || t.size() != colon + 3)
        return std::nullopt;
    int hour = 0, minute = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == colon) continue;
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        int& part = i < colon ? hour : minute;
        part = part * 10 + (t[i] - '0');
    }
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

std::optional<int> scheduled_event() {
    if (!host.board_setup.event_active) return std::nullopt;
    return event_minute(host.board_setup.event_time.view());
}

void show_event_notice(std::int16_t to_event) {
    time_state.event_notice_due = false;
    macros.param_5w = static_cast<std::uint16_t>(std::max<std::int16_t>(to_event, 0));
    show_line(
        "$WHITE$Time limit reduced from ($TIME$) because an event is scheduled in $5W$ minutes.");
}

// Brings the time left down to the event deadline. The figures are taken again after the
// notice, since sysop keys run while it is shown.
void cut_to_event() {
    if (minutes_to_event() >= minutes_left()) return;
    if (time_state.event_notice_due) show_event_notice(minutes_to_event());
    const int cut = minutes_to_event() - minutes_left();
    if (cut < 0)
        set_sys_word(sys_field::event_adjustment, sys_word(sys_field::event_adjustment) + cut);
    minutes_left();
}

bool time_limit_enforced() {
    return (run.mode_letter == mode_caller || run.mode_letter == mode_n) && !chat.sysop_chat_active;
}

}  // namespace

std::uint16_t minutes_used() { return static_cast<std::uint16_t>(minutes_since_logon()); }

std::int16_t minutes_left() {
    const std::int64_t left = std::int64_t{sys_word(sys_field::time_allowed)} -
                              minutes_since_logon() + sys_word(sys_field::event_adjustment) +
                              sys_word(sys_field::credit) + sys_word(sys_field::prior_minutes);
    set_sys_word(sys_field::minutes_left, left);
    return clamp_minutes(left);
}

std::int16_t minutes_to_event() {
    const std::optional<int> event = scheduled_event();
    if (!event) return no_event;
    int e = *event;
    if (e < logon_minute()) e += minutes_per_day;
    return clamp_minutes(std::int64_t{e} - minute_of_call() - host.board_setup.event_margin);
}

bool event_limit_check(bool at_exit) {
    if (!scheduled_event()) return false;
    if (!host.board_setup.event_no_shortening) cut_to_event();
    return at_exit && minutes_to_event() + host.board_setup.event_margin < 1;
}

bool time_limit_reached() { return time_limit_enforced() && minutes_left() <= 0; }

void time_limit_check() {
    BusyFlag busy(time_state.time_limit_busy);
    if (!busy.taken()) return;
    if (run.logoff_pending || !time_limit_reached()) return;
    run.logoff_pending = true;
    new_line();
    log_line("Time Limit Exceeded!", true);
}

void adjust_time(std::int32_t seconds) {
    BusyFlag busy(time_state.adjust_time_busy);
    if (!busy.taken()) return;
    // The call's balance moves by the seconds given; the credit moves by the whole minutes the
    // balance crossed (two 30-second penalties take one minute, +90 then -30 gives one).
    const std::int64_t before = time_state.adjusted_seconds / 60;  // toward zero
    time_state.adjusted_seconds += seconds;
    const std::int64_t minutes = time_state.adjusted_seconds / 60 - before;
    set_sys_word(sys_field::credit, std::int64_t{sys_word(sys_field::credit)} + minutes);
    if (minutes > 0) event_limit_check(false);
    minutes_left();  // the stored figure, which the prompts show, follows at once
}

void show_time_prompt(bool long_form) {
    show_text(long_form ? "$YELLOW$($GREEN$@TIMEUSED@ used, $RED$@TIMELEFT@ left$YELLOW$) "
                        : "$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ");
}

void show_time_used_left() { show_time_prompt(true); }

std::uint16_t download_k_left() {
    const std::int16_t limit = sys_word(sys_field::download_limit);
    const std::int64_t downloaded =
        limit == unlimited_download_k
            ? 0
            : mbf_double_to_long(host.user_record.at(user_field::bytes_today));
    const std::int64_t allowed =
        (std::int64_t{limit} + host.user_record.uword(user_field::extra_download_k)) * 1024;
    const std::int64_t k_left = (allowed - downloaded) / 1024;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(k_left, 0, 65535));
}

}  // namespace zorvane
