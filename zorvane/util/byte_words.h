// Looking at several bytes at once: the scanners of the display loop and the local screen test
// eight or sixteen bytes in one step and then find the first one that matched.
#pragma once

#include <bit>
#include <cstdint>

namespace zorvane {

// Sixteen bytes compared in one step (GCC and clang vector extension).
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// The first of eight bytes, in memory order, that is not zero (the word must not be zero).
inline int first_set_byte(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(word) / 8;
    return std::countl_zero(word) / 8;
}

}  // namespace zorvane
