// The program's one pseudo-random generator: a fixed seed at start (so the number games draw
// the same sequence in every run until High/Low or the lottery reseeds it from the clock).
#include <cstdint>

#include "game/games.h"
#include "zorvane/util/clock.h"

namespace kairon {

namespace {

constexpr std::uint64_t fixed_seed = 0x4B6169726F6E3135ULL;
std::uint64_t state = fixed_seed;

// splitmix64: small, fast and well distributed.
std::uint64_t next_random() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

int random_below(int n) {
    if (n <= 0) return 0;
    // The top 32 bits scaled onto 0..n-1.
    std::uint64_t r = next_random() >> 32;
    return static_cast<int>((r * static_cast<std::uint64_t>(n)) >> 32);
}

void random_reset() { state = fixed_seed; }

void random_reseed_from_clock() {
    state = fixed_seed ^ static_cast<std::uint64_t>(zorvane::msecs_since_midnight());
}

}  // namespace kairon
