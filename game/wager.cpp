// The time the games give and take, and the call's net of it on the sysop's status line.
#include <string>

#include "game/games.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/sysop/sysop_keys.h"

namespace kairon {

CallTally call_tally;

namespace {

constexpr int net_minutes_field = 0;

}  // namespace

void wager(std::int32_t seconds) {
    zorvane::adjust_time(seconds);
    call_tally.wagered_seconds += seconds;
    const std::int64_t net = call_tally.wagered_seconds / 60;
    zorvane::set_status_field(net_minutes_field,
                              "Net " + std::string(net > 0 ? "+" : "") + std::to_string(net));
}

}  // namespace kairon
