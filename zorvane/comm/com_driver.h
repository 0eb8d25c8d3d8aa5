// The caller's line: the interrupt and BIOS drivers over the platform's line, their queues,
// flow control, and the modem procedures.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvane/util/text.h"

namespace zorvane {

// Bytes with a meaning on the line: the caller's Ctrl-K flushes output; 227 never comes from the
// line as a key (com_read gives it when the caller has gone).
inline constexpr std::uint8_t ctrl_k = 11;
inline constexpr std::uint8_t abort_key = 227;

struct ComQueue {
    std::uint16_t in = 1, out = 1, count = 0;
    std::uint8_t data[3000] = {};
};

struct ComState {
    int port_number = 0;
    unsigned base = 0;
    unsigned irq = 0;
    bool installed = false;
    bool line_opened = false;  // com_init has run: before it the carrier means nothing
    ComQueue receive, transmit;
    std::uint8_t pause_char = 19;
    bool output_held = false;
    bool cts_ignored = false;
    bool carrier_lost_for_good = false;  // SIGHUP, SIGTERM or a write error
    bool writer_blocked = false;         // the line took less than it was offered: wait for room
    bool line_stuck = false;     // the line took nothing for the stall limit: output is dropped
    bool service_busy = false;   // com_service is running (it must not run inside itself)
    bool ctrl_k_is_key = false;  // a received Ctrl-K is an ordinary byte (the chat)
    Text<255> modem_line;        // the modem's last answer (go_off_hook)
};
extern ComState com;

void com_reset_queues();
void com_init();
void com_shutdown();
void com_send(std::string_view text);
// com_send without starting the transmitter: the bytes leave with the next com_send or
// com_service in the same write (a line end right behind its text). The BIOS driver sends now.
void com_queue(std::string_view text);
// A block of whole lines (a display file's), sent as com_send would send it line by line but
// with fewer copies: straight to the line while nothing waits in the transmit queue, through
// the queue under the same throttle otherwise. Stops early when the output is flushed (Ctrl-K),
// the caller's time runs out or the line is given up meanwhile. Returns the bytes taken.
std::size_t com_send_block(std::string_view text);
// Blocks until the transmit queue holds at most `limit` bytes, watching the line: carrier
// loss, SIGHUP or a write error give the line up; output that makes no progress for the
// keyboard time-out ends the call, and so does the end of the caller's time. A line that took
// nothing for that long is not waited for again: later output to it is dropped.
void com_wait_queue(int limit);
bool com_ready();
std::uint8_t com_read();
bool carrier_present();
void com_drain();
void com_service();
void lower_dtr();
void raise_dtr();
void flush_output();
void hang_up();
// The door can end the call itself: it owns the line, the caller's own socket (one the door
// speaks telnet on: a DOOR32.SYS handle, fd:, tcp:, unix: with ZORTELNET=on) or a serial line
// whose DTR it can drop. A pty or pipe that a host hands over, and a socket without telnet (the
// host's relay: Synchronet's DOOR32.SYS socket, WWIV's and ENiGMA's socket modes) stay the
// host's: only the host can hang them up, and the door never shuts them down.
bool com_can_end_call();
void go_off_hook();
// The caller's pause character is an ordinary key for the length of a key wait.
void com_pause_char_off();
// While on, the interrupt driver queues a received Ctrl-K as an ordinary byte instead of
// flushing: in the chat it is a key that shows nothing, and what was typed before it stays.
void com_ctrl_k_as_key(bool on);
// The BIOS driver treats no byte on receipt; where only the caller's Ctrl-K matters (the
// operator page), this looks for one among the bytes received and flushes as the interrupt
// driver does on receipt: the bytes up to it are dropped, those after it kept. The interrupt
// driver has done so already.
void com_take_ctrl_k();

}  // namespace zorvane
