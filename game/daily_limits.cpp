// The daily limits and the ledger's record of each play. A play is a row from the moment the
// game may start; each result is written, in one immediate transaction with the totals it is
// cut by, before it is applied. No transaction is open while the caller is awaited.
#include "game/daily_limits.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "game/games.h"
#include "game/ledger.h"
#include "game/sysop_settings.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/strings.h"

namespace kairon {

namespace {

struct LimitsState {
    Ledger ledger;
    bool ledger_tried = false;  // opened, or failed to open, once this run
    bool ledger_failed = false;
    std::string call_started;
    std::int64_t call_id = 0;
    // The play under way: its row, its day, whether a result was applied, and the caller's
    // totals of that day as last read (what a failing ledger still lets the limits go by).
    std::optional<std::int64_t> play_id;
    std::string play_day;
    bool play_decided = false;
    DayTotals known;
};
LimitsState state;

std::string two(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n % 100);
    return b;
}

std::string day_of(const zorvane::platform::WallTime& w) {
    return std::to_string(w.year) + "-" + two(w.month) + "-" + two(w.day);
}

std::string moment_of(const zorvane::platform::WallTime& w) {
    return day_of(w) + " " + two(w.hour) + ":" + two(w.minute) + ":" + two(w.second);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string caller_name() { return std::string(trim(zorvane::host.full_name.view())); }

// Callers are compared without case: the key is the name in upper case.
std::string caller_key() {
    std::string key = caller_name();
    for (char& c : key) c = zorvane::ascii_upper(c);
    return key;
}

std::string node_name() { return std::string(zorvane::host.board_setup.node_id.view()); }

// The sysop learns once a run that the ledger failed, and what that means for the call.
void ledger_failed() {
    if (state.ledger_failed) return;
    state.ledger_failed = true;
    const std::string message =
        "Ledger " + state.ledger.error() +
        (daily_limits_set(sysop_settings) ? ": no games while the daily limits can't be checked"
                                          : ": the plays of this call are not recorded");
    zorvane::screen_write("\r\n" + message + "\r\n");
    zorvane::record_error(zorvane::error_heading(), zorvane::Text<255>(message));
    state.ledger.close();
}

bool open_ledger() {
    state.ledger_tried = true;
    const std::string path = ledger_path(sysop_settings, zorvane::run.config_file_name.view());
    if (!state.ledger.open(path, true)) return ledger_failed(), false;
    const std::string started =
        state.call_started.empty() ? moment_of(zorvane::door_now()) : state.call_started;
    const std::optional<std::int64_t> id =
        state.ledger.insert_call({started, node_name(), caller_name(), caller_key()});
    if (!id) return ledger_failed(), false;
    state.call_id = *id;
    return true;
}

// The caller's refusal: a line naming the reason, the game not entered.
bool refuse(const std::string& why) {
    zorvane::new_line();
    zorvane::show_line("$MAGENTA$ " + why);
    return false;
}

std::string minutes_text(int n) { return std::to_string(n) + (n == 1 ? " minute" : " minutes"); }

// Why the day's totals close the games, or nothing when they do not.
std::optional<std::string> closed_by(const DayTotals& t) {
    const SysopSettings& s = sysop_settings;
    if (s.daily_win_limit && t.minutes >= *s.daily_win_limit)
        return "You have reached today's win limit of " + minutes_text(*s.daily_win_limit) +
               ". Play again tomorrow!";
    if (s.daily_loss_limit && -t.minutes >= *s.daily_loss_limit)
        return "You have reached today's loss limit of " + minutes_text(*s.daily_loss_limit) +
               ". Play again tomorrow!";
    if (s.daily_plays && t.plays >= *s.daily_plays)
        return "You have played today's limit of " + std::to_string(*s.daily_plays) +
               (*s.daily_plays == 1 ? " game" : " games") + ". Play again tomorrow!";
    return std::nullopt;
}

// Starts the play's row in one transaction with the totals that allow it; the totals, or
// nothing when the ledger failed.
std::optional<DayTotals> record_start(std::string_view game) {
    Ledger& l = state.ledger;
    if (!l.begin_write()) return std::nullopt;
    const std::optional<DayTotals> totals = l.day_totals(caller_key(), state.play_day);
    if (!totals) return l.rollback(), std::nullopt;
    if (!closed_by(*totals)) {
        const zorvane::platform::WallTime now = zorvane::door_now();
        const std::optional<std::int64_t> id =
            l.insert_play({state.call_id, moment_of(now), state.play_day, node_name(),
                           caller_name(), caller_key(), std::string(game)});
        if (!id) return l.rollback(), std::nullopt;
        state.play_id = *id;
    }
    if (!l.commit()) return state.play_id.reset(), std::nullopt;
    return totals;
}

// The credited minutes move as adjust_time moves them: by the whole minutes the call's
// seconds balance crosses, truncated toward zero.
std::int64_t minutes_of(std::int64_t balance) { return balance / 60; }
std::int64_t credit_change(std::int64_t balance, std::int64_t seconds) {
    return minutes_of(balance + seconds) - minutes_of(balance);
}
// The most and the fewest seconds a balance may hold and still count `m` whole minutes.
std::int64_t most_seconds_for(std::int64_t m) { return m >= 0 ? m * 60 + 59 : m * 60; }
std::int64_t fewest_seconds_for(std::int64_t m) { return m <= 0 ? m * 60 - 59 : m * 60; }

struct Cut {
    std::int32_t seconds;
    std::int64_t minutes;
    bool cut = false;
    bool win = false;  // cut by the win limit (else by the loss limit)
};

// The seconds of a result as the limits let it count, given the day's net minutes.
Cut cut_by_limits(std::int32_t seconds, std::int64_t day_minutes) {
    const SysopSettings& s = sysop_settings;
    const std::int64_t balance = zorvane::time_state.adjusted_seconds;
    const std::int64_t change = credit_change(balance, seconds);
    Cut c{seconds, change};
    if (change > 0 && s.daily_win_limit) {
        const std::int64_t room = std::max<std::int64_t>(0, *s.daily_win_limit - day_minutes);
        if (change > room) {
            c = {static_cast<std::int32_t>(most_seconds_for(minutes_of(balance) + room) - balance),
                 room, true, true};
        }
    }
    if (change < 0 && s.daily_loss_limit) {
        const std::int64_t room = std::max<std::int64_t>(0, *s.daily_loss_limit + day_minutes);
        if (-change > room) {
            c = {
                static_cast<std::int32_t>(fewest_seconds_for(minutes_of(balance) - room) - balance),
                -room, true, false};
        }
    }
    return c;
}

// Writes a result with the totals it was cut by; false when the ledger failed (then the
// totals last known cut it).
bool record_result(std::int32_t seconds, Cut& out) {
    Ledger& l = state.ledger;
    if (!l.is_open() || !l.begin_write()) return false;
    const std::optional<DayTotals> totals = l.day_totals(caller_key(), state.play_day);
    if (!totals) return l.rollback(), false;
    state.known = *totals;
    out = cut_by_limits(seconds, totals->minutes);
    if (!l.add_to_play(*state.play_id, out.minutes, out.seconds)) return l.rollback(), false;
    return l.commit();
}

void tell_cut(const Cut& c) {
    const SysopSettings& s = sysop_settings;
    const bool win = c.win;
    const int limit = win ? s.daily_win_limit.value_or(0) : s.daily_loss_limit.value_or(0);
    const int counted = static_cast<int>(c.minutes < 0 ? -c.minutes : c.minutes);
    zorvane::show_line(std::string("$YELLOW$ Today's ") + (win ? "win" : "loss") + " limit of " +
                       minutes_text(limit) + (win ? " lets only " : " takes only ") +
                       minutes_text(counted) + (win ? " of it count." : " from you."));
}

}  // namespace

void note_call_start() { state.call_started = moment_of(zorvane::door_now()); }

std::string today_text() { return day_of(zorvane::door_now()); }

Ledger* run_ledger() {
    if (!ledger_wanted(sysop_settings) || state.ledger_failed) return nullptr;
    if (!state.ledger_tried && !open_ledger()) return nullptr;
    return state.ledger.is_open() ? &state.ledger : nullptr;
}

bool begin_play(std::string_view game) {
    state.play_id.reset();
    state.play_decided = false;
    if (game == game_names::lottery && !sysop_settings.lottery)
        return refuse("The lottery is closed on this board.");
    if (!ledger_wanted(sysop_settings)) return true;
    const bool limits = daily_limits_set(sysop_settings);
    const std::string closed = "The daily limits can't be checked just now: no games, sorry!";
    if (!run_ledger()) return limits ? refuse(closed) : true;
    state.play_day = today_text();
    const std::optional<DayTotals> totals = record_start(game);
    if (!totals) {
        ledger_failed();
        return limits ? refuse(closed) : true;
    }
    state.known = *totals;
    if (!state.play_id) return refuse(*closed_by(*totals));
    return true;
}

void wager_time(std::int32_t seconds) {
    if (!state.play_id) {
        wager(seconds);
        return;
    }
    state.play_decided = true;
    Cut c{seconds, 0};
    if (!record_result(seconds, c)) {
        ledger_failed();
        c = cut_by_limits(seconds, state.known.minutes);
        state.play_id.reset();  // nothing more of this play reaches the ledger
    }
    state.known.minutes += c.minutes;
    wager(c.seconds);
    if (c.cut) tell_cut(c);
}

void finish_play() {
    if (state.play_id && !state.play_decided && !state.ledger.delete_play(*state.play_id))
        ledger_failed();
    state.play_id.reset();
    state.play_decided = false;
}

void end_call() {
    if (!run_ledger()) return;
    if (!state.ledger.end_call(state.call_id, moment_of(zorvane::door_now()))) ledger_failed();
}

void reset_daily_limits() {
    state.ledger.close();
    state.ledger_tried = false;
    state.ledger_failed = false;
    state.call_started.clear();
    state.call_id = 0;
    state.play_id.reset();
    state.play_day.clear();
    state.play_decided = false;
    state.known = {};
}

}  // namespace kairon
