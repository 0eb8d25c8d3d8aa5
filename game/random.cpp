// The program's one pseudo-random generator. It is seeded from the operating system's entropy
// when the program starts and again for each game of High/Low and the lottery, so no caller
// can know or repeat the numbers it draws.
#include <cstdint>
#include <optional>

#include "game/games.h"
#include "zorvane/platform/device.h"

namespace kairon {

namespace {

std::uint64_t state = 0;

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
    for (;;)
        if (std::optional<int> v = uniform_value(next_random(), n)) return *v;
}

void random_seed(std::uint64_t seed) { state = seed; }

void random_seed_from_entropy() { random_seed(zorvane::platform::process().entropy()); }

}  // namespace kairon
