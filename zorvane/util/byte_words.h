// Looking at several bytes at once: the scanners of the display loop and the local screen test
// eight or sixteen bytes in one step and then find the first one that matched.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvane {

// Sixteen bytes compared in one step (GCC and clang vector extension).
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// The first of eight bytes, in memory order, that is not zero (the word must not be zero).
inline int first_set_byte(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(word) / 8;
    return std::countl_zero(word) / 8;
}

// The flags of a vector compare (each byte 0 or FFh) as bits: bit k for byte k.
inline unsigned byte_flags(Bytes16 flags) {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(flags)));
#endif
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t halves[2];
        static_assert(sizeof flags == sizeof halves);
        __builtin_memcpy(halves, &flags, sizeof halves);
        // The multiplication gathers the lowest bit of each byte into the top byte.
        constexpr std::uint64_t lows = 0x0101010101010101u, gather = 0x0102040810204080u;
        return static_cast<unsigned>(((halves[0] & lows) * gather) >> 56 |
                                     (((halves[1] & lows) * gather) >> 56) << 8);
    }
    unsigned bits = 0;
    for (int k = 0; k < 16; ++k) bits |= (flags[k] != 0 ? 1u : 0u) << k;
    return bits;
}

}  // namespace zorvane
