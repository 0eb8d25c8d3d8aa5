// Menu command T: the callers with the most minutes won, this week and of all time.
#pragma once

#include <string>
#include <vector>

#include "game/ledger.h"

namespace kairon {

inline constexpr int top_player_count = 10;
inline constexpr int top_player_days = 7;  // today and the six days before

// The lines of one list under its heading, as the caller sees them (without colours).
std::vector<std::string> top_player_lines(const std::vector<Standing>& list);
void show_top_players();

}  // namespace kairon
