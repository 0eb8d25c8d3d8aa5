// The four games and the program's one pseudo-random generator.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kairon {

// Uniform integer 0..n-1, every value equally likely; 0 when n is 0 or less.
int random_below(int n);
// Seeds the generator from the operating system's entropy (program start, and each game of
// High/Low and the lottery).
void random_seed_from_entropy();
// Seeds the generator with a chosen value: in-process tests, which then know every draw.
void random_seed(std::uint64_t seed);
// The door and the game back at their start state: every record of the door, the settings and
// the generator (seeded with `seed`). Tests that run the game in-process use it.
void reset_game_state(std::uint64_t seed);

// The value 0..n-1 (n >= 1) that a random word draws, or nothing when the word lies in the
// short stretch below 2^bits mod n: the words left over make a whole number of rounds of
// 0..n-1, so no value comes up more often than another (a fresh word is drawn instead).
template <typename Word>
std::optional<int> uniform_value(Word word, int n) {
    const Word range = static_cast<Word>(n);
    const Word short_stretch = static_cast<Word>(static_cast<Word>(0 - range) % range);
    if (word < short_stretch) return std::nullopt;
    return static_cast<int>(word % range);
}

// What the games moved of the caller's time in this call.
struct CallTally {
    std::int64_t wagered_seconds = 0;
};
extern CallTally call_tally;

// Gives (or, negative, takes) seconds of the caller's time for a game's outcome, and shows the
// call's net minutes from the games on the sysop's status line ("Net +5"), counted as the
// credit counts them (whole minutes, toward zero).
void wager(std::int32_t seconds);

enum class GuessVariant { three, nine };
// The secret of a guess game is one of 0..range-1.
constexpr int guess_range(GuessVariant v) { return v == GuessVariant::three ? 4 : 10; }
// High/Low is refused from this choice in a run on (it counts the current choice).
inline constexpr int highlow_play_limit = 5;
// The lottery: a ticket's price, the characters typed, and the draw of that many digits, each
// one of 0..lottery_digit_range-1.
inline constexpr int lottery_ticket_minutes = 5;
inline constexpr int lottery_entry_length = 6;
inline constexpr int lottery_digit_range = 9;

void guess_game(GuessVariant variant);
void high_low_game();
void lottery_game();
bool digit_in_draw(char c, std::string_view draw);
// Prize in minutes for a number of matches (0..6).
int lottery_prize(int matches);

}  // namespace kairon
