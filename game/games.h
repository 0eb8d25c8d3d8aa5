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

enum class GuessVariant { three, nine };
void guess_game(GuessVariant variant);
void high_low_game();
void lottery_game();
bool digit_in_draw(char c, std::string_view draw);
// Prize in minutes for a number of matches (0..6).
int lottery_prize(int matches);

}  // namespace kairon
