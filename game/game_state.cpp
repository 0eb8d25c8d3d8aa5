// The game's start state, with the door's beneath it.
#include "game/daily_limits.h"
#include "game/games.h"
#include "game/settings.h"
#include "game/sysop_settings.h"
#include "zorvane/lifecycle/door_state.h"

namespace kairon {

void reset_game_state(std::uint64_t seed) {
    zorvane::reset_door_state();
    game_settings = {};
    sysop_settings = {};
    reset_daily_limits();
    call_tally = {};
    random_seed(seed);
}

}  // namespace kairon
