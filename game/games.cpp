// Placeholder: replaced when this module is built.
#include "game/games.h"

#include "zorvane/platform/device.h"

namespace kairon {

// Gives the games and the random helpers empty bodies: each call returns at once, and those with a
// result give 0 or false for any argument.
int random_below([[maybe_unused]] int n) { return {}; }
void random_reset() {}
void random_reseed_from_clock() {}
void guess_game([[maybe_unused]] GuessVariant variant) {}
void high_low_game() {}
void lottery_game() {}
bool digit_in_draw([[maybe_unused]] char c, [[maybe_unused]] std::string_view draw) { return {}; }
int lottery_prize([[maybe_unused]] int matches) { return {}; }

}  // namespace kairon
