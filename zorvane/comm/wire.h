// What lies between the door's bytes and the caller's line: telnet where the door owns the
// socket (ZORTELNET=on), UTF-8 for a caller who needs it (ZORCHARSET=utf-8, or the drop file's
// word). With neither, bytes pass straight through.
#pragma once

#include <cstdint>
#include <string>

#include "zorvane/comm/telnet.h"
#include "zorvane/comm/wire_charset.h"

namespace zorvane {

// Enter as the caller's terminal sends it: CR, CR LF or CR NUL. A host that filters the line
// (or none) passes the client's Enter on as it was typed; the door takes each as one CR. A lone
// LF stays a key of its own.
class EnterFilter {
public:
    // Drops, in place, an LF or NUL that follows a CR (also a CR at the end of the last feed);
    // returns how many keys are left.
    std::size_t feed(std::uint8_t* keys, std::size_t n);

private:
    bool after_cr_ = false;
};

struct WireState {
    bool telnet = false;
    bool utf8 = false;
    bool utf8_from_drop_file = false;      // set before the line opens
    bool page_length_from_window = false;  // the drop file gave none: the window gives it
    int window_rows = 0;                   // the caller's window (NAWS or the pty), 0: unknown
    unsigned line_size_changes_seen = 0;   // the pty's size changes followed so far
    TelnetFilter filter;
    EnterFilter enter;
    Utf8Decoder decoder;
    int partial_sent = 0;  // bytes of the next character that the line has already taken
    // Keys decoded past the end of a read's buffer (a character cut short by the next read
    // gives back its bytes as well): the next read returns them first.
    std::string keys_over;
};
extern WireState wire;

// Decides telnet and charset once the line is open; sends the telnet opening.
void wire_start();
// The line's read and write through the wire (the line's own meanings of 0 and -1).
int wire_read(std::uint8_t* buf, int max);
// The page length for the caller's window: the stored one (the drop file's, the user
// record's) cut to the window's rows less one, or those rows when the drop file gave none.
// Follows NAWS on a socket and the pty's size as they change.
int caller_page_length(int stored);
// No keys are left over from a read: wire_read gives only what the line gives.
inline bool wire_idle() { return wire.keys_over.empty(); }
int wire_write(const std::uint8_t* buf, int count);
// Output was thrown away: a character half sent is not finished.
void wire_output_reset();

}  // namespace zorvane
