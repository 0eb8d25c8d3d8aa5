// The caller's line. The interrupt driver keeps a receive and a transmit queue of 3000 bytes and
// its receive rules; `com_service` stands in for the serial interrupt: it drains what the line
// has received through non-blocking reads and hands the transmit queue to the line in as large
// pieces as it accepts. It is also the line service of every wait, so the line is served while
// the door blocks. The BIOS driver writes each text directly and takes received bytes as they
// are.
#include "zorvane/comm/com_driver.h"

#include <algorithm>
#include <cstring>

#include "zorvane/comm/line_rules.h"
#include "zorvane/comm/wire.h"
#include "zorvane/platform/device.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/door_record.h"
#include "zorvane/util/numbers.h"

namespace zorvane {

DOOR_RECORD ComState com;
LineRules line_rules;

namespace {

// The rules of the call above the line (line_rules.h); one not installed is "no".
bool rule(bool (*f)()) { return f && f(); }
void run_rule(void (*f)()) {
    if (f) f();
}
bool call_ending() { return rule(line_rules.logoff_pending) || rule(line_rules.shutting_down); }

constexpr std::uint16_t queue_capacity = 3000;
constexpr int send_throttle_above = 2700;
constexpr int throttle_down_to = 2400;
constexpr std::uint8_t ctrl_s = 19;
constexpr std::uint8_t no_pause_char = 255;
constexpr std::int64_t drain_limit_ms = 10000;
constexpr std::int64_t line_look_ms = 1000;  // waits look at the carrier at least this often
constexpr std::int64_t cts_look_ms = 100;    // and at CTS this often while it holds output
// A block of lines waits for a full line this long before the door looks at its keyboard again.
constexpr std::int64_t block_wait_ms = 10;
constexpr int off_hook_attempts = 6;
constexpr int modem_lines_per_loop = 10;

struct PortDefault {
    unsigned base;
    unsigned irq;
};
// Ports 1..8; 5 and 6 have no standard address.
constexpr PortDefault port_defaults[8] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3},
                                          {0, 0},     {0, 0},     {0x2E8, 5}, {0x3E8, 5}};

bool interrupt_driver() { return line_rules.uses_bios && !line_rules.uses_bios(); }
bool has_port() { return com.port_number != 0; }

void queue_reset(ComQueue& q) {
    q.in = 1;
    q.out = 1;
    q.count = 0;
}

std::uint16_t next_index(std::uint16_t i) { return i == queue_capacity ? 1 : i + 1; }

bool queue_put(ComQueue& q, std::uint8_t b) {
    if (q.count >= queue_capacity) return false;
    q.data[q.in - 1] = b;
    q.in = next_index(q.in);
    ++q.count;
    return true;
}

std::uint8_t queue_take(ComQueue& q) {
    std::uint8_t b = q.data[q.out - 1];
    q.out = next_index(q.out);
    --q.count;
    return b;
}

// The caller is gone (carrier, SIGHUP or a write error): nothing more can be sent.
void give_up_line() {
    com.output_held = false;
    com.writer_blocked = false;
    queue_reset(com.transmit);
    com.carrier_lost_for_good = true;
}

// After the caller has gone only a serial line is still written: its modem takes commands.
// A line that stopped taking output is written no more: each later text would wait again.
bool line_writable() {
    if (com.line_stuck) return false;
    return !com.carrier_lost_for_good || platform::line().is_serial_tty();
}

bool line_gone() {
    if (com.carrier_lost_for_good) return true;
    if (platform::clock().hangup_signalled()) return true;
    return !platform::line().has_carrier();
}

// One received byte under the interrupt driver's rules. In seven-bit mode the parity bit is
// cleared first, so that an odd-parity "c" (E3h) is a "c" and not 227, and a Ctrl-K or
// Ctrl-S with its parity bit set still acts.
void receive_byte(std::uint8_t b) {
    if (rule(line_rules.seven_bit)) b &= 0x7F;
    if (com.output_held) {
        com.output_held = false;  // any byte resumes held output and is itself dropped
        return;
    }
    if (b == com.pause_char && com.pause_char != no_pause_char) {
        com.output_held = true;
        return;
    }
    if (b == ctrl_k && !com.ctrl_k_is_key) {
        flush_output();
        return;
    }
    if (b == abort_key) return;
    queue_put(com.receive, b);  // a full queue loses the byte
}

// Drains what the line has received. Bounded per call so that a flood cannot hold the door.
void receive_waiting() {
    std::uint8_t buf[512];
    for (int round = 0; round < 8; ++round) {
        int n = wire_read(buf, static_cast<int>(sizeof buf));
        if (n <= 0) return;
        for (int i = 0; i < n; ++i) {
            if (interrupt_driver())
                receive_byte(buf[i]);
            else
                queue_put(com.receive, buf[i]);
        }
        if (n < static_cast<int>(sizeof buf)) return;
    }
}

bool may_transmit() {
    return !com.output_held && (com.cts_ignored || platform::line().clear_to_send());
}

// Hands the transmit queue to the line: the part up to the end of the ring, then the part from
// its start. Stops when the line takes less than offered.
void transmit_queued() {
    ComQueue& q = com.transmit;
    com.writer_blocked = false;
    while (q.count > 0) {
        int piece = std::min<int>(q.count, queue_capacity - q.out + 1);
        int n = wire_write(&q.data[q.out - 1], piece);
        if (n < 0) {
            give_up_line();
            return;
        }
        q.out = static_cast<std::uint16_t>(q.out + n > queue_capacity ? 1 : q.out + n);
        q.count = static_cast<std::uint16_t>(q.count - n);
        if (n < piece) {
            com.writer_blocked = true;
            return;
        }
    }
    queue_reset(q);  // an empty ring starts at its beginning: the next text goes in one piece
}

std::int64_t stall_limit_ms() {
    if (call_ending()) return drain_limit_ms;
    std::int64_t minutes =
        line_rules.keyboard_timeout_minutes ? line_rules.keyboard_timeout_minutes() : 0;
    if (minutes <= 0) minutes = 10;
    return minutes * 60 * 1000;
}

// What is queued for the caller is thrown away; a hold ends with it.
void drop_output() {
    com.output_held = false;
    com.writer_blocked = false;
    queue_reset(com.transmit);
}

// Output that stopped moving (held by the caller, CTS low, a peer that does not read) ends the
// call after the keyboard time-out; once the call is ending only the drain limit is waited.
// Unless the caller held it, the line itself took nothing: it is not waited for again.
void transmit_stalled() {
    if (!com.output_held) com.line_stuck = true;
    drop_output();
    if (!call_ending()) run_rule(line_rules.keyboard_expired);
}

// A wait for room on the line ends when its output made no progress since `progress_at` for
// the stall limit, and when the caller's time is up. True when the wait is over.
bool line_wait_over(std::int64_t now, std::int64_t progress_at) {
    if (!call_ending() && rule(line_rules.time_limit_reached)) {
        drop_output();
        run_rule(line_rules.time_limit_check);
        return true;
    }
    if (now < progress_at + stall_limit_ms()) return false;
    transmit_stalled();
    return true;
}

std::int64_t look_interval() {
    if (!com.output_held && !com.cts_ignored && !platform::line().clear_to_send())
        return cts_look_ms;
    return line_look_ms;
}

// Waits until the transmit queue holds at most `limit` bytes; `max_ms` > 0 bounds the wait
// (what is left then is dropped).
void wait_for_transmit(int limit, std::int64_t max_ms) {
    const std::int64_t start = platform::clock().monotonic_ms();
    std::int64_t progress_at = start;
    int last_count = com.transmit.count;
    for (;;) {
        com_service();
        if (com.transmit.count <= limit) return;
        if (line_gone()) {
            give_up_line();
            run_rule(line_rules.carrier_check);
            return;
        }
        const std::int64_t now = platform::clock().monotonic_ms();
        if (com.transmit.count < last_count) {
            last_count = com.transmit.count;
            progress_at = now;
        }
        if (line_wait_over(now, progress_at)) return;
        std::int64_t deadline = std::min(progress_at + stall_limit_ms(), now + look_interval());
        if (max_ms > 0) {
            if (now - start >= max_ms) {
                drop_output();
                return;
            }
            deadline = std::min(deadline, start + max_ms);
        }
        // Room on the line matters only while output may go: held output must not wake on it.
        platform::wait(deadline, {.line_input = true,
                                  .line_output = com.writer_blocked && may_transmit(),
                                  .console_input = false});
    }
}

void drain_for(std::int64_t max_ms) {
    if (interrupt_driver() && has_port()) wait_for_transmit(0, max_ms);
}

// The BIOS driver's send: blocks until the line has taken every byte, within the same limits,
// or until the monotonic clock reaches `until_ms` (-1: no such bound). Returns the bytes the
// line took.
int bios_write(const std::uint8_t* p, int n, std::int64_t until_ms = -1) {
    std::int64_t progress_at = -1;  // the clock is read only once the line holds back
    int written = 0;
    while (written < n && line_writable()) {
        int w = wire_write(p + written, n - written);
        if (w < 0 || (w == 0 && line_gone())) {
            give_up_line();
            run_rule(line_rules.carrier_check);
            break;
        }
        written += w;
        if (written == n) break;
        const std::int64_t now = platform::clock().monotonic_ms();
        if (until_ms >= 0 && now >= until_ms) break;
        if (w > 0 || progress_at < 0) progress_at = now;
        if (line_wait_over(now, progress_at)) break;
        std::int64_t deadline = std::min(progress_at + stall_limit_ms(), now + line_look_ms);
        if (until_ms >= 0) deadline = std::min(deadline, until_ms);
        platform::wait(deadline,
                       {.line_input = false, .line_output = true, .console_input = false});
    }
    return written;
}

// PCBTRAP is the BIOS driver: the escape sequences it sends are not taken back on the local
// screen, which shows the door's output through its own interpreter and has nothing to undo.
void bios_send(std::string_view text) {
    bios_write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
}

// Up to `text.size()` bytes into the transmit queue, as many as it has room for, in at most two
// copies. Returns how many it took.
std::size_t queue_block(std::string_view text) {
    ComQueue& q = com.transmit;
    std::size_t taken = 0;
    while (taken < text.size() && q.count < queue_capacity) {
        const std::size_t to_end = queue_capacity - q.in + 1;
        const std::size_t room = std::min<std::size_t>(queue_capacity - q.count, to_end);
        const std::size_t n = std::min(room, text.size() - taken);
        std::memcpy(&q.data[q.in - 1], text.data() + taken, n);
        q.in = static_cast<std::uint16_t>(n == to_end ? 1 : q.in + n);
        q.count = static_cast<std::uint16_t>(q.count + n);
        taken += n;
    }
    return taken;
}

void queue_text(std::string_view text) {
    if (com.transmit.count > send_throttle_above) wait_for_transmit(throttle_down_to, 0);
    if (!line_writable()) return;
    queue_block(text.substr(0, 255));  // what does not fit is lost, as on the PC
}

// Port number, base and IRQ from the board and the environment; the port must also open.
void configure_port() {
    com.output_held = false;
    com.writer_blocked = false;
    if (com.port_number >= 1 && com.port_number <= 8) {
        const PortDefault& def = port_defaults[com.port_number - 1];
        unsigned base = text_to_word(platform::env_value("COMBASE"));
        unsigned irq = text_to_word(platform::env_value("COMIRQ"));
        com.base = base ? base : def.base;
        com.irq = irq ? irq : def.irq;
        if (com.base == 0 || com.irq == 0) com.port_number = 0;
    } else {
        com.port_number = 0;
    }
    if (has_port() && !platform::line().attach(com.port_number)) com.port_number = 0;
    com_reset_queues();
    raise_dtr();
}

// Blocks until a byte may have come or the seconds clock moves on. Without a carrier the line
// is looked at in short slices: a line without carrier may report itself ready for ever.
void wait_for_modem_byte() {
    const std::int64_t now = platform::clock().monotonic_ms();
    std::int64_t deadline = now + (1000 - msecs_since_midnight() % 1000);
    const bool watch_line = platform::line().has_carrier();
    if (!watch_line) deadline = std::min(deadline, now + 50);
    platform::wait(deadline,
                   {.line_input = watch_line, .line_output = false, .console_input = false});
}

// Collects one modem response line into com.modem_line, within a window that lasts until the
// seconds clock has moved on once.
void read_modem_line() {
    com_drain();
    const std::int32_t start = seconds_since_midnight();
    Text<255> word;
    com.modem_line.clear();
    while (com.modem_line.empty()) {
        const std::int32_t now = seconds_since_midnight();
        if (now >= start + 1 || now < start) return;
        if (!com_ready()) {
            wait_for_modem_byte();
            continue;
        }
        const std::uint8_t b = com_read();
        if (b >= 32 && b <= 126) {
            word.push_back(static_cast<char>(b));
        } else if ((b == '\n' || b == '\r') && word.size() > 1) {
            // A modem ends its lines with CR LF, which the wire gives as one CR.
            com.modem_line = word;
            word.clear();
        }
    }
}

// One attempt of go_off_hook; true when the modem answered "OK".
bool off_hook_attempt() {
    if (com_ready()) read_modem_line();
    if (carrier_present()) {
        lower_dtr();
        delay_ms(500);
        raise_dtr();
        delay_ms(200);
    }
    com_send("\r");
    for (int i = 0; i < modem_lines_per_loop; ++i) {
        read_modem_line();
        if (com.modem_line.empty()) break;
    }
    Text<255> command(line_rules.off_hook_command ? line_rules.off_hook_command() : "");
    command += '\r';
    com_send(command);
    for (int i = 0; i < modem_lines_per_loop; ++i) {
        read_modem_line();
        if (!com.modem_line.starts_with("A")) break;
    }
    screen_write(com.modem_line);
    screen_write(" ");
    return com.modem_line == "OK";
}

}  // namespace

void com_reset_queues() {
    queue_reset(com.receive);
    queue_reset(com.transmit);
}

void com_init() {
    com.port_number =
        rule(line_rules.local_login) || !line_rules.port_number ? 0 : line_rules.port_number();
    com.cts_ignored = rule(line_rules.cts_ignored);
    configure_port();
    if (has_port()) wire_start();
    if (interrupt_driver() && has_port()) {
        com.installed = true;
        queue_reset(com.receive);
    }
    set_line_service(com_service);
    com.line_opened = true;
}

void com_shutdown() {
    if (interrupt_driver() && com.installed) {
        drain_for(drain_limit_ms);
        com.installed = false;
    }
    run_rule(line_rules.bios_from_now);
}

void com_send(std::string_view text) {
    com_queue(text);
    if (interrupt_driver()) com_service();
}

// Queues the text without starting the transmitter (the BIOS driver sends it at once).
void com_queue(std::string_view text) {
    com.pause_char = ctrl_s;
    if (!has_port() || !line_writable()) return;
    if (!interrupt_driver()) {
        bios_send(text);
        return;
    }
    queue_text(text);
}

namespace {

// The block has waited its share for a full line since `full_since` (-1: it never waited).
bool waited_its_share(std::int64_t full_since) {
    return full_since >= 0 && platform::clock().monotonic_ms() - full_since >= block_wait_ms;
}

// The part of `rest` up to the end of the line it begins in (all of it when no line end
// follows).
std::string_view rest_of_line(std::string_view rest) {
    const std::size_t end = rest.find('\n');
    return end == std::string_view::npos ? rest : rest.substr(0, end + 1);
}

// Hands as much of the text to the line as it takes now; -1 when the line is gone.
int write_now(std::string_view text) {
    const int n = wire_write(reinterpret_cast<const std::uint8_t*>(text.data()),
                             static_cast<int>(std::min<std::size_t>(text.size(), 1 << 30)));
    if (n < 0) give_up_line();
    return n;
}

// The BIOS driver's block: written until the line has taken it or the block has waited its
// share, then to the end of the line it is in (a first line goes whole in any case, under the
// stall limit of every send).
std::size_t send_block_direct(std::string_view text) {
    const std::int64_t until = platform::clock().monotonic_ms() + block_wait_ms;
    std::size_t taken = static_cast<std::size_t>(bios_write(
        reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()), until));
    if (taken < text.size() && (taken == 0 || text[taken - 1] != '\n') && line_writable()) {
        const std::string_view line = rest_of_line(text.substr(taken));
        bios_send(line);
        taken += line.size();
    }
    return taken;
}

// The interrupt driver's block: straight to the line while nothing waits in the transmit
// queue, through the queue under its throttle otherwise; once it has waited its share, it ends
// with the line it is in.
std::size_t send_block_queued(std::string_view text) {
    const bool ending = rule(line_rules.logoff_pending);
    std::int64_t full_since = -1;  // when the line first held the block back
    std::size_t taken = 0;
    while (taken < text.size()) {
        if (com.transmit.count > send_throttle_above) {
            if (full_since < 0) full_since = platform::clock().monotonic_ms();
            wait_for_transmit(throttle_down_to, 0);
        }
        if (!line_writable() || rule(line_rules.output_flushed) ||
            rule(line_rules.logoff_pending) != ending)
            break;
        const bool due = waited_its_share(full_since);  // a first line goes whole in any case
        if (due && taken > 0 && text[taken - 1] == '\n') break;
        const std::string_view part = due ? rest_of_line(text.substr(taken)) : text.substr(taken);
        if (com.transmit.count == 0 && may_transmit()) {
            const int n = write_now(part);
            if (n < 0) break;
            taken += static_cast<std::size_t>(n);
            if (n > 0) continue;
        }
        taken += queue_block(part);
        com_service();
    }
    com_service();
    return taken;
}

}  // namespace

std::size_t com_send_block(std::string_view text) {
    com.pause_char = ctrl_s;
    if (!has_port() || !line_writable()) return text.size();  // nothing to send it to
    return interrupt_driver() ? send_block_queued(text) : send_block_direct(text);
}

void com_wait_queue(int limit) {
    if (interrupt_driver() && has_port() && com.transmit.count > limit) wait_for_transmit(limit, 0);
}

bool com_ready() {
    if (!has_port()) return false;
    com_service();
    return com.receive.count > 0;
}

std::uint8_t com_read() {
    for (;;) {
        if (com_ready()) {
            return queue_take(com.receive);  // seven-bit bytes were cleared on receipt
        }
        if (!carrier_present()) {
            com.output_held = false;
            com_service();
            return abort_key;
        }
        platform::wait(platform::clock().monotonic_ms() + line_look_ms,
                       {.line_input = true, .line_output = false, .console_input = false});
    }
}

bool carrier_present() {
    if (platform::clock().hangup_signalled()) com.carrier_lost_for_good = true;
    if (com.carrier_lost_for_good || !has_port()) return false;
    // Nothing new on the line since it was last looked at: the carrier is still there.
    if (wire_idle() && !platform::line().may_have_news()) return true;
    if (!interrupt_driver()) com_service();  // the BIOS driver polls first
    return platform::line().has_carrier();
}

void com_drain() { drain_for(0); }

void com_service() {
    if (!has_port() || com.service_busy) return;
    com.service_busy = true;
    receive_waiting();
    if (interrupt_driver() && com.transmit.count > 0 && may_transmit() && line_writable())
        transmit_queued();
    com.service_busy = false;
}

void lower_dtr() {
    if (!has_port()) return;
    // A socket the host relays is the host's: shut down, it would stay cut for the rest of
    // the call (the door holds a copy of the host's own socket). Its bytes go at the close.
    if (platform::line().is_socket() && !com_can_end_call()) return;
    platform::line().set_dtr(false);
}

void raise_dtr() {
    if (has_port()) platform::line().set_dtr(true);
}

void flush_output() {
    com_reset_queues();
    if (has_port()) platform::line().discard_output();
    wire_output_reset();
    com.writer_blocked = false;
    run_rule(line_rules.flush_output_state);
}

void hang_up() {
    drain_for(drain_limit_ms);
    // The pause lets a modem with a fixed port speed send what it has buffered; only a real
    // serial line has such a modem.
    if (has_port() && platform::line().is_serial_tty()) {
        const bool modem_buffers = !rule(line_rules.local_login) && rule(line_rules.speeds_differ);
        delay_ms(modem_buffers ? 5000 : 2000);
    }
    lower_dtr();
}

bool com_can_end_call() {
    return has_port() &&
           (platform::line().is_serial_tty() || (platform::line().is_socket() && wire.telnet));
}

void go_off_hook() {
    if (!has_port() || rule(line_rules.local_login) || !platform::line().is_serial_tty()) return;
    screen_write("Going Off-Hook ...");
    raise_dtr();
    for (int attempt = 0; attempt < off_hook_attempts; ++attempt)
        if (off_hook_attempt()) break;
    screen_write("\r\n");
}

void com_pause_char_off() { com.pause_char = no_pause_char; }

void com_ctrl_k_as_key(bool on) { com.ctrl_k_is_key = on; }

void com_take_ctrl_k() {
    if (interrupt_driver() || !has_port()) return;
    com_service();
    ComQueue& q = com.receive;
    int skip = 0;  // bytes up to and including the last Ctrl-K
    for (int i = 0, at = q.out; i < q.count; ++i, at = next_index(static_cast<std::uint16_t>(at)))
        if (q.data[at - 1] == ctrl_k) skip = i + 1;
    if (skip == 0) return;
    std::uint8_t kept[queue_capacity];
    int kept_count = 0;
    for (int i = 0; q.count > 0; ++i) {
        const std::uint8_t b = queue_take(q);
        if (i >= skip) kept[kept_count++] = b;
    }
    flush_output();
    for (int i = 0; i < kept_count; ++i) queue_put(q, kept[i]);
}

}  // namespace zorvane
