// The telnet filter on the bytes of a caller's socket, fed in pieces (see fuzz_split.h; bit 0
// of the flags: the door sent its opening first).
// Checked: the keys, the answers and the window size do not depend on where the reads end; no
// read gives more keys than it had bytes (the wire hands keys back in the read's buffer); and
// a 255 reaches the keys only for a doubled one in the stream. The wire's Enter rule after it
// (CR LF and CR NUL are one CR) gives the same keys in pieces as whole, and never more.
#include <cstdlib>
#include <string>

#include "fuzz_split.h"
#include "zorvane/comm/telnet.h"
#include "zorvane/comm/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorvane::TelnetFilter;
    fuzzing::SplitInput in;
    if (!fuzzing::split_input(data, size, in)) return 0;

    TelnetFilter whole, pieces;
    zorvane::EnterFilter whole_enter, piece_enter;
    std::string enter_keys;  // the pieces' keys after the Enter rule
    if (in.flags & 1) {
        whole.opening();
        pieces.opening();
    }
    std::string keys, replies;
    whole.feed(in.stream, in.size, keys, replies);

    std::string piece_keys, piece_replies;
    fuzzing::for_each_piece(in, [&](const std::uint8_t* p, std::size_t n) {
        const std::size_t had = piece_keys.size();
        pieces.feed(p, n, piece_keys, piece_replies);
        if (piece_keys.size() - had > n) std::abort();
        std::string fed = piece_keys.substr(had);
        const std::size_t kept =
            piece_enter.feed(reinterpret_cast<std::uint8_t*>(fed.data()), fed.size());
        if (kept > fed.size()) std::abort();
        enter_keys.append(fed, 0, kept);
    });
    if (piece_keys != keys || piece_replies != replies) std::abort();
    if (pieces.rows() != whole.rows() || pieces.columns() != whole.columns()) std::abort();
    std::string whole_keys = keys;
    whole_keys.resize(
        whole_enter.feed(reinterpret_cast<std::uint8_t*>(whole_keys.data()), whole_keys.size()));
    if (enter_keys != whole_keys) std::abort();

    std::size_t doubled = 0;
    for (std::size_t i = 0; i + 1 < in.size; ++i)
        if (in.stream[i] == 255 && in.stream[i + 1] == 255) ++doubled, ++i;
    std::size_t iac_keys = 0;
    for (char c : keys) iac_keys += static_cast<unsigned char>(c) == 255;
    if (iac_keys > doubled) std::abort();
    return 0;
}
