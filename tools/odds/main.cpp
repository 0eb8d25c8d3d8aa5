// odds: what the games pay a caller on average, computed exactly from the game's own rules
// (the default settings, the guess ranges, the lottery's draw and prize table), for the
// settings section of the README.
//
//   odds            prints the tables
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/games.h"
#include "game/settings.h"
#include "game/settings_table.h"

namespace {

using kairon::GameSettings;

// Mean minutes a play wins (negative: loses), with the seconds of a penalty counted whole, as
// adjust_time counts them over a call.
double mean_minutes(double p_win, double award_minutes, double penalty_seconds) {
    return p_win * award_minutes - (1 - p_win) * penalty_seconds / 60;
}

// --- number guesses ----------------------------------------------------------------------

void print_guess(const char* name, int range, double award, double penalty) {
    const double p = 1.0 / range;
    std::printf("| %s | 1 in %d (%.1f%%) | %+.3f | %.0f |\n", name, range, 100 * p,
                mean_minutes(p, award, penalty), 60 * award / (range - 1));
}

void print_guesses(const GameSettings& s) {
    std::printf("Number guesses (any guess is as good as another):\n\n");
    std::printf(
        "| game | chance to win | mean minutes per play | penalty (s) that breaks even |\n");
    std::printf("|---|---|---|---|\n");
    print_guess("3-number guess", kairon::guess_range(kairon::GuessVariant::three), s.guess3_award,
                s.guess3_penalty);
    print_guess("9-number guess", kairon::guess_range(kairon::GuessVariant::nine), s.guess9_award,
                s.guess9_penalty);
    std::printf("\n");
}

// --- High/Low ------------------------------------------------------------------------------

// Guesses the halving caller needs for a secret in 1..max (the middle of what is left).
int halving_guesses(int max, int secret) {
    int low = 1, high = max, guesses = 0;
    for (;;) {
        const int guess = (low + high) / 2;
        ++guesses;
        if (guess == secret) return guesses;
        if (guess < secret)
            low = guess + 1;
        else
            high = guess - 1;
    }
}

// How many secrets of 1..max the halving caller finds within each number of guesses.
std::vector<int> found_within(int max) {
    std::vector<int> count(40, 0);
    for (int secret = 1; secret <= max; ++secret) ++count[halving_guesses(max, secret)];
    for (std::size_t t = 1; t < count.size(); ++t) count[t] += count[t - 1];
    return count;
}

int worst_case(int max) {
    const std::vector<int> within = found_within(max);
    return static_cast<int>(std::find(within.begin(), within.end(), max) - within.begin());
}

int bits_needed(int max) { return static_cast<int>(std::ceil(std::log2(max + 1.0))); }

void print_high_low(const GameSettings& s) {
    const int max = s.highlow_max;
    const std::vector<int> within = found_within(max);
    std::printf("High/Low with maximum %d, award %g minutes, penalty %g seconds, by halving\n", max,
                s.highlow_award, s.highlow_penalty);
    std::printf("(no caller does better: t guesses can tell at most 2^t - 1 numbers apart):\n\n");
    std::printf("| tries | chance to win | mean minutes per play |\n|---|---|---|\n");
    for (int t = 1; t <= worst_case(max); ++t) {
        const double p = static_cast<double>(within[static_cast<std::size_t>(t)]) / max;
        std::printf("| %d%s | %.1f%% | %+.2f |\n", t,
                    t == static_cast<int>(s.highlow_tries) ? " (default)" : "", 100 * p,
                    mean_minutes(p, s.highlow_award, s.highlow_penalty));
    }
    std::printf("\nTries from which halving always wins, by maximum:\n\n");
    std::printf(
        "| maximum | tries that always win | log2(maximum + 1), rounded up |\n|---|---|---|\n");
    for (int m : {10, 50, 63, 64, 100, 127, 128, 200, 255, 256, 500, 1000, 10000, 32767})
        std::printf("| %d | %d | %d |\n", m, worst_case(m), bits_needed(m));
    int mismatches = 0;
    for (int m = 1; m <= 4096; ++m) mismatches += worst_case(m) != bits_needed(m);
    std::printf("\nFor every maximum 1..4096 the two columns agree: %s.\n",
                mismatches == 0 ? "yes" : "NO");
    std::printf(
        "At most %d games a run: with the default settings a halving caller wins %g "
        "minutes per run.\n\n",
        kairon::highlow_play_limit - 1, (kairon::highlow_play_limit - 1) * s.highlow_award);
}

// --- lottery ---------------------------------------------------------------------------------

// Every draw, as the set of digits it holds (bit d: digit d occurs), found with the game's own
// test of a character against the draw.
std::vector<unsigned> all_draws() {
    const int digits = kairon::lottery_digit_range, length = kairon::lottery_entry_length;
    int total = 1;
    for (int i = 0; i < length; ++i) total *= digits;
    std::vector<unsigned> sets;
    sets.reserve(static_cast<std::size_t>(total));
    for (int n = 0; n < total; ++n) {
        std::string draw;
        for (int i = 0, rest = n; i < length; ++i, rest /= digits)
            draw += static_cast<char>('0' + rest % digits);
        unsigned set = 0;
        for (int d = 0; d <= 9; ++d)
            if (kairon::digit_in_draw(static_cast<char>('0' + d), draw)) set |= 1u << d;
        sets.push_back(set);
    }
    return sets;
}

struct LotteryOdds {
    std::array<double, 7> matches{};  // chance of each number of matches
    double mean_prize = 0;
};

// An entry as how often each digit 0..9 is typed (the other characters never match).
LotteryOdds entry_odds(const std::array<int, 10>& typed, const std::vector<unsigned>& draws) {
    LotteryOdds odds;
    for (unsigned set : draws) {
        int m = 0;
        for (int d = 0; d <= 9; ++d)
            if (set & (1u << d)) m += typed[static_cast<std::size_t>(d)];
        odds.matches[static_cast<std::size_t>(m)] += 1.0 / static_cast<double>(draws.size());
    }
    for (int m = 0; m <= 6; ++m)
        odds.mean_prize += odds.matches[static_cast<std::size_t>(m)] * kairon::lottery_prize(m);
    return odds;
}

std::array<int, 10> typed_of(const std::string& entry) {
    std::array<int, 10> typed{};
    for (char c : entry)
        if (c >= '0' && c <= '9') ++typed[static_cast<std::size_t>(c - '0')];
    return typed;
}

// A caller typing six digits 0..9 at random: given the draw's digits, each position matches
// on its own with the chance of its digit being among them.
double random_entry_mean_prize(const std::vector<unsigned>& draws) {
    double mean = 0;
    for (unsigned set : draws) {
        const double p = __builtin_popcount(set) / 10.0;
        for (int m = 0; m <= 6; ++m) {
            const double ways = std::tgamma(7.0) / (std::tgamma(m + 1.0) * std::tgamma(7.0 - m));
            mean += ways * std::pow(p, m) * std::pow(1 - p, 6 - m) * kairon::lottery_prize(m);
        }
    }
    return mean / static_cast<double>(draws.size());
}

void print_lottery() {
    const std::vector<unsigned> draws = all_draws();
    const int ticket = kairon::lottery_ticket_minutes;
    std::printf("Lottery (ticket %d minutes; prizes by matches:", ticket);
    for (int m = 0; m <= 6; ++m) std::printf(" %d", kairon::lottery_prize(m));
    std::printf("), every one of the %zu draws counted:\n\n", draws.size());
    std::printf(
        "| entry | 0 | 1 | 2 | 3 | 4 | 5 | 6 matches | mean prize | mean minutes per ticket |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string entry :
         {"111111", "111222", "112233", "123456", "123459", "1xxxxx", "999999"}) {
        const LotteryOdds odds = entry_odds(typed_of(entry), draws);
        std::printf("| %s |", entry.c_str());
        for (double p : odds.matches) std::printf(" %.1f%% |", 100 * p);
        std::printf(" %.2f | %+.2f |\n", odds.mean_prize, odds.mean_prize - ticket);
    }
    const double random_mean = random_entry_mean_prize(draws);
    std::printf("| six random digits 0-9 | | | | | | | | %.2f | %+.2f |\n\n", random_mean,
                random_mean - ticket);
}

// The default of each line of the settings file that a game reads.
void print_defaults() {
    std::printf("Default settings:");
    const char* separator = " ";
    for (const kairon::SettingLine& row : kairon::settings_table) {
        if (row.spare || row.kind == kairon::SettingKind::text) continue;
        std::printf("%s%.*s %g", separator, static_cast<int>(row.label.size()), row.label.data(),
                    row.default_value);
        separator = ", ";
    }
    std::printf(".\n\n");
}

}  // namespace

int main() {
    const GameSettings s = kairon::default_game_settings();
    print_defaults();
    print_guesses(s);
    print_high_low(s);
    print_lottery();
    return 0;
}
