// A UTF-8 caller's bytes decoded to code page 437, fed in pieces (see fuzz_split.h), and the
// door's code page 437 sent as UTF-8 and read back.
// Checked: the output does not depend on where the reads end, and never holds more bytes than
// came in; the door's own bytes, sent as UTF-8, decode to themselves (each of 0x20..0xFF
// alone, and the whole input as one text), but for the control codes that go out as pictures:
// a typed picture never becomes a control key, it is a '?'.
#include <cstdlib>
#include <string>

#include "fuzz_split.h"
#include "zorvane/comm/wire_charset.h"

namespace {

std::string as_utf8(const std::uint8_t* p, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        char bytes[4];
        out.append(bytes, static_cast<std::size_t>(zorvane::cp437_to_utf8(p[i], bytes)));
    }
    return out;
}

std::string decoded(const std::string& utf8) {
    zorvane::Utf8Decoder d;
    std::string out;
    d.feed(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(), out);
    return out;
}

void check_every_glyph() {
    for (int b = 0x20; b <= 0xFF; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (decoded(as_utf8(&byte, 1)) != std::string(1, static_cast<char>(byte))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool glyphs_checked = (check_every_glyph(), true);
    (void)glyphs_checked;
    fuzzing::SplitInput in;
    if (!fuzzing::split_input(data, size, in)) return 0;

    zorvane::Utf8Decoder whole, pieces;
    std::string out, piece_out;
    whole.feed(in.stream, in.size, out);
    fuzzing::for_each_piece(
        in, [&](const std::uint8_t* p, std::size_t n) { pieces.feed(p, n, piece_out); });
    if (piece_out != out || out.size() > in.size) std::abort();

    std::string text(reinterpret_cast<const char*>(in.stream), in.size);
    for (char& c : text) {
        char bytes[4];
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20 && zorvane::cp437_to_utf8(b, bytes) > 1) c = '?';
    }
    if (decoded(as_utf8(in.stream, in.size)) != text) std::abort();
    return 0;
}
