// The caller's line: the interrupt and BIOS drivers over the platform's line, their queues,
// flow control, and the modem procedures.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane {

struct ComQueue {
    std::uint16_t in = 1, out = 1, count = 0;
    std::uint8_t data[3000] = {};
};

struct ComState {
    int port_number = 0;
    unsigned base = 0;
    unsigned irq = 0;
    bool installed = false;
    ComQueue receive, transmit;
    std::uint8_t pause_char = 19;
    bool output_held = false;
    bool cts_ignored = false;
    bool carrier_lost_for_good = false;  // SIGHUP, SIGTERM or a write error
};
extern ComState com;

void com_reset_queues();
void com_init();
void com_shutdown();
void com_send(std::string_view text);
bool com_ready();
std::uint8_t com_read();
bool carrier_present();
void com_drain();
void com_service();
void lower_dtr();
void raise_dtr();
void flush_output();
void hang_up();
void go_off_hook();
// The caller's pause character is an ordinary key for the length of a key wait.
void com_pause_char_off();

}  // namespace zorvane
