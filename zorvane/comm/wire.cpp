// The wire between the door's queues and the line. Output is encoded a block at a time and
// handed to the line in one piece; when the line takes only part of a character, the rest
// goes first the next time the same character is offered, so a queue never counts a byte as
// sent that is still pending here.
#include "zorvane/comm/wire.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "zorvane/platform/device.h"
#include "zorvane/util/door_record.h"
#include "zorvane/util/strings.h"

namespace zorvane {

DOOR_RECORD WireState wire;

namespace {

constexpr int piece = 32 << 10;  // characters encoded per write: a display's block

// How many bytes carry `b` on the wire.
int encoded_length(std::uint8_t b) {
    if (wire.utf8) return utf8_length(b);
    return b == 255 ? 2 : 1;  // telnet doubles it
}

bool word_is(const std::string& value, const char* a, const char* b) {
    return same_ignoring_case(value, a) || same_ignoring_case(value, b);
}

void send_replies(const std::string& replies) {
    if (!replies.empty())
        platform::line().write(reinterpret_cast<const std::uint8_t*>(replies.data()),
                               static_cast<int>(replies.size()));
}

// A window size of the caller: NAWS, or the size of the pty the host made for the caller.
void window_from(int rows) {
    if (rows >= 2) wire.window_rows = rows;
}

void note_window() { window_from(wire.filter.rows()); }

}  // namespace

std::size_t EnterFilter::feed(std::uint8_t* keys, std::size_t n) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = keys[i];
        const bool follows_cr = after_cr_;
        after_cr_ = b == '\r';
        if (follows_cr && (b == '\n' || b == 0)) continue;
        keys[kept++] = b;
    }
    return kept;
}

void wire_start() {
    wire.filter = TelnetFilter{};
    wire.enter = EnterFilter{};
    wire.decoder = Utf8Decoder{};
    wire.keys_over.clear();
    wire.partial_sent = 0;
    wire.telnet =
        word_is(platform::env_value("ZORTELNET"), "on", "yes") && platform::line().is_socket();
    const std::string charset = platform::env_value("ZORCHARSET");
    wire.utf8 = word_is(charset, "utf-8", "utf8") ||
                (wire.utf8_from_drop_file && !word_is(charset, "cp437", "437"));
    if (wire.telnet) send_replies(wire.filter.opening());
    wire.window_rows = 0;
    wire.line_size_changes_seen = platform::line().size_changes();
    window_from(platform::line().caller_rows());
}

int caller_page_length(int stored) {
    if (const unsigned changes = platform::line().size_changes();
        changes != wire.line_size_changes_seen) {
        wire.line_size_changes_seen = changes;
        window_from(platform::line().caller_rows());
    }
    if (wire.window_rows < 2) return stored;
    const int fits = std::min(wire.window_rows - 1, 255);
    if (wire.page_length_from_window) return fits;
    return std::min(stored, fits);
}

int wire_read(std::uint8_t* buf, int max) {
    // Keys left over from the last read go first; the line is read for the room that is left.
    const auto over = std::min(wire.keys_over.size(), static_cast<std::size_t>(std::max(max, 0)));
    std::memcpy(buf, wire.keys_over.data(), over);
    wire.keys_over.erase(0, over);
    const int given = static_cast<int>(over);
    if (given == max && max > 0) return given;
    const int n = platform::line().read(buf + given, max - given);
    if (n <= 0) return given > 0 ? given : n;
    static std::string keys, replies, decoded;
    std::uint8_t* p = buf + given;
    std::size_t len = static_cast<std::size_t>(n);
    if (wire.telnet) {
        keys.clear();
        replies.clear();
        wire.filter.feed(p, len, keys, replies);  // never more keys than bytes
        send_replies(replies);
        note_window();
        p = reinterpret_cast<std::uint8_t*>(keys.data());
        len = keys.size();
    }
    len = wire.enter.feed(p, len);  // on every line, filtered by a host or not
    if (wire.utf8) {
        decoded.clear();
        wire.decoder.feed(p, len, decoded);  // up to 3 bytes more than fed
        p = reinterpret_cast<std::uint8_t*>(decoded.data());
        len = decoded.size();
    }
    const std::size_t fits = std::min(len, static_cast<std::size_t>(max - given));
    if (p != buf + given) std::memmove(buf + given, p, fits);
    wire.keys_over.append(reinterpret_cast<const char*>(p) + fits, len - fits);
    return given + static_cast<int>(fits);
}

int wire_write(const std::uint8_t* buf, int count) {
    if (!wire.telnet && !wire.utf8) return platform::line().write(buf, count);
    const int take = std::min(count, piece);
    if (take <= 0) return 0;
    static char out[3 * piece + 1];  // UTF-8 takes at most 3 bytes a character, telnet 2
    const std::size_t n = static_cast<std::size_t>(take);
    const std::size_t size = wire.utf8 ? cp437_to_utf8_block(buf, n, out)  // never a 255
                                       : TelnetFilter::escape_block(buf, n, out);
    const std::size_t start = static_cast<std::size_t>(wire.partial_sent);
    const int w = platform::line().write(reinterpret_cast<const std::uint8_t*>(out) + start,
                                         static_cast<int>(size - start));
    if (w < 0) return -1;
    const std::size_t sent_to = start + static_cast<std::size_t>(w);
    if (sent_to == size) {
        wire.partial_sent = 0;
        return take;
    }
    // The line took part: the characters it took whole, and how much of the next.
    int whole = 0;
    std::size_t end = 0;
    for (;; ++whole) {
        const std::size_t next = end + static_cast<std::size_t>(encoded_length(buf[whole]));
        if (next > sent_to) break;
        end = next;
    }
    wire.partial_sent = static_cast<int>(sent_to - end);
    return whole;
}

void wire_output_reset() { wire.partial_sent = 0; }

}  // namespace zorvane
