// Time allowed, used and left; the event cut-back; time adjustments and the time prompts.
//
// The caller's time comes from PCBOARD.SYS (or the drop file): the minutes allowed, the credit
// and the minutes of earlier calls, less the minutes used since the logon. adjust_time is how a
// program gives or takes time: the credit (PCBOARD.SYS offset 78, the minutes handed back to
// the host at the end, written back the host's way for a drop file) moves by whole minutes,
// the seconds short of one kept for the next adjustment.
#pragma once

#include <cstdint>
#include <limits>

namespace zorvane {

struct TimeState {
    bool event_notice_due = true;
    bool time_limit_busy = false;
    bool adjust_time_busy = false;
    // Every second adjust_time was given in this call. The credit field holds it in whole
    // minutes, truncated toward zero; the seconds short of a minute wait here for the next.
    std::int64_t adjusted_seconds = 0;
};
extern TimeState time_state;

// Minutes since the logon, and minutes left (allowed + credit + prior + the event cut - used; also
// stored in PCBOARD.SYS, where "@TIMELEFT@" finds it).
std::uint16_t minutes_used();
std::int16_t minutes_left();
std::int16_t minutes_to_event();
bool event_limit_check(bool at_exit);
// The caller's time is up (and counts: not in a local run or a sysop chat).
bool time_limit_reached();
// Ends the call when its time is up ("Time Limit Exceeded!", run.logoff_pending).
void time_limit_check();
// Gives (positive) or takes seconds of the caller's time; the credit follows in whole minutes
// (two 30-second penalties take one minute; +90 then -30 gives one), minutes_left at once. A
// gain may be cut back by the day's event.
void adjust_time(std::int32_t seconds);
// "(N left) " or, long, "(N used, M left) ", in colour.
void show_time_prompt(bool long_form);
void show_time_used_left();
std::uint16_t download_k_left();

// A minute count for a 16-bit field: values beyond its range stop at the limit instead of
// wrapping round (a large win must not turn into a negative time).
inline std::int16_t clamp_minutes(std::int64_t minutes) {
    constexpr std::int64_t low = std::numeric_limits<std::int16_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(minutes < low ? low : minutes > high ? high : minutes);
}

}  // namespace zorvane
