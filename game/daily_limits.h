// Every game goes through here: the daily limits of KAIRON.INI decide whether it may start
// and how much of its result counts, and the ledger records it. Without a ledger the games
// play as they always have.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kairon {

class Ledger;

// The game's name in the ledger.
namespace game_names {
inline constexpr std::string_view guess3 = "3 Number Guess", guess9 = "9 Number Guess",
                                  high_low = "High/Low", lottery = "Lotto";
}

// Notes when the call began (the door's clock), for the ledger's row of the call.
void note_call_start();
// Before a game: false, after telling the caller why, when it may not be played (a limit
// reached, the lottery closed, or limits set and the ledger out of reach). A game that may
// be played is in the ledger from here on as started.
bool begin_play(std::string_view game);
// The games' one way to change the caller's time: the seconds won (or lost, negative), cut
// so that no daily limit is passed (the caller is told), recorded, then applied.
void wager_time(std::int32_t seconds);
// After a game: a game that came to no result (declined, refused by its own rules, or cut
// short by a hang-up before it was decided) is taken out of the ledger again.
void finish_play();
// At the end of the call: the call's row gets its end.
void end_call();
// The ledger of this run, opened on first use; nullptr when there is none or it failed
// (the sysop has then been told).
Ledger* run_ledger();
// Today as the ledger writes days, by the door's clock.
std::string today_text();
// The start state: no ledger open, no play under way.
void reset_daily_limits();

}  // namespace kairon
