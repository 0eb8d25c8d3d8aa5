// The four games and the program's one pseudo-random generator.
#pragma once

#include <cstdint>
#include <string_view>

namespace kairon {

// Uniform integer 0..n-1; 0 when n is 0 or less.
int random_below(int n);
// Starts from the fixed seed (program start).
void random_reset();
// Reseeds from the time of day (High/Low and the lottery).
void random_reseed_from_clock();

enum class GuessVariant { three, nine };
void guess_game(GuessVariant variant);
void high_low_game();
void lottery_game();
bool digit_in_draw(char c, std::string_view draw);
// Prize in minutes for a number of matches (0..6).
int lottery_prize(int matches);

}  // namespace kairon
