// The console's key decoder over arbitrary terminal bytes, in arbitrary pieces and timings:
// it always makes progress, never splits an extended key, and never gives a bare zero byte.
#include <cstdlib>

#include "fuzz_common.h"
#include "zorvane/platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvane::platform;
    static const KeyTable table = builtin_key_table();
    KeyDecoder decoder(table);
    std::int64_t now = 0;
    std::uint8_t keys[16];
    // Each piece: one control byte (its length and the time that passes), then the bytes.
    for (std::size_t at = 0; at < size;) {
        const std::uint8_t control = data[at++];
        const std::size_t length = std::min<std::size_t>(control & 0x0F, size - at);
        decoder.feed(data + at, length, now);
        at += length;
        now += (control >> 4) * 20;
        const int max = 1 + control % 16;
        const int n = decoder.take(keys, max, now);
        if (n < 0 || n > max) std::abort();
        for (int i = 0; i < n; ++i) {
            if (keys[i] != 0) continue;
            if (i + 1 >= n || keys[i + 1] == 0)
                std::abort();  // a zero is always a scan code's prefix
            ++i;
        }
    }
    // Once the wait is over everything held resolves: every take makes progress.
    now += KeyDecoder::escape_wait_ms;
    while (decoder.held() > 0) {
        const std::size_t before = decoder.held();
        decoder.take(keys, sizeof keys, now);
        if (decoder.held() >= before) std::abort();
    }
    return 0;
}
