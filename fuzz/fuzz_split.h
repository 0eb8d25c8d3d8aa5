// The pieces a wire filter is fed in: a stream arrives in reads of any size, so a filter's
// output must not depend on where the reads end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

// Input: a count byte (its low 3 bits: up to 7 cuts), that many cut bytes, then the stream.
// Each cut byte advances the cut by that much past the last one (0: an empty read).
struct SplitInput {
    const std::uint8_t* stream = nullptr;
    std::size_t size = 0;
    std::uint8_t flags = 0;         // the count byte's high bits, for the target's own use
    std::vector<std::size_t> cuts;  // ascending offsets into the stream, the last one `size`
};

inline bool split_input(const std::uint8_t* data, std::size_t size, SplitInput& out) {
    if (size == 0) return false;
    const std::size_t count = data[0] & 7;
    if (size < 1 + count) return false;
    out.flags = static_cast<std::uint8_t>(data[0] >> 3);
    out.stream = data + 1 + count;
    out.size = size - 1 - count;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        at = std::min(out.size, at + data[1 + i]);
        out.cuts.push_back(at);
    }
    out.cuts.push_back(out.size);
    return true;
}

// Calls feed(pointer, length) for each piece in order.
template <class Feed>
void for_each_piece(const SplitInput& in, Feed feed) {
    std::size_t from = 0;
    for (std::size_t cut : in.cuts) {
        feed(in.stream + from, cut - from);
        from = cut;
    }
}

}  // namespace fuzzing
