// Key input: the key wait that is the door's heartbeat, the line editor, and the word scanner
// over the caller's stacked input.
#include "zorvane/console/key_input.h"

#include <algorithm>
#include <array>
#include <string>

#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/call/run_record.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/comm/line_rules.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/platform/device.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/door_record.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace zorvane {

DOOR_RECORD KeyInputState keys;

namespace {

struct CodeRange {
    std::uint8_t first, last;
};
// Codes a caller may not type unless PCBOARD.DAT allows every character.
constexpr CodeRange refused_codes[] = {{0, 7},     {10, 12},   {14, 26},   {30, 30},
                                       {128, 168}, {224, 246}, {251, 254}, {255, 255}};

constexpr std::uint8_t enter = 13;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t escape = 27;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t del = 127;
constexpr std::size_t word_capacity = 128;
constexpr int longest_line = 255;
constexpr int last_column = 80;
constexpr std::int32_t longest_idle = 9999;
constexpr std::int32_t bell_warning_seconds = 90;
constexpr std::int32_t chat_restart_seconds = 55;
constexpr int piece = 240;  // what one put_raw carries

// Idle seconds (modulo 60) at which the status line is redrawn and the last-minute bells ring.
constexpr std::array<std::int32_t, 4> status_seconds = {2, 30, 55, 58};

// Erases the last character the editor echoed. A key refused, or one more than the line
// holds, gets a bell and nothing else: only what the editor itself echoed is ever erased.
constexpr std::string_view rub_out_echo = "\b \b";

constexpr std::string_view security_refusal =
    "Sorry, ($3$) is not available at your security level.";

// Sends a text of any length in the pieces put_raw accepts.
void put_long(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); at += piece) put_raw(text.substr(at, piece));
}

// --- get_key -------------------------------------------------------------------------------

// The inactivity clock of one key wait: started at S, last second seen P, limit in seconds.
struct IdleClock {
    std::int32_t start = 0;
    std::int32_t previous = 0;
    std::int32_t limit = 0;
};

// The key from the local keyboard: an extended key goes to the sysop's handler.
std::uint8_t local_key() {
    keys.key_from_remote = false;
    const std::uint8_t key = local_read_key();
    if (key == 0) {
        call_rules.sysop_key(local_read_key());
        return no_key;
    }
    return key == abort_key ? no_key : key;
}

// Blocks until the idle clock's next whole second, or sooner when the caller or the sysop
// types something.
void wait_for_next_second() {
    const std::int64_t now = platform::clock().monotonic_ms();
    const std::int64_t deadline = now + 1000 - msecs_since_midnight() % 1000;
    platform::WaitFor what;
    what.line_input = !output.local_login;
    what.console_input = true;
    wait_until(deadline, what);
}

bool is_status_second(std::int32_t elapsed) {
    const std::int32_t r = elapsed % 60;
    return std::find(status_seconds.begin(), status_seconds.end(), r) != status_seconds.end();
}

// The once-a-second checks. True when the keyboard time has expired.
bool second_checks(IdleClock& idle, std::int32_t elapsed) {
    if (idle.limit > 0 && elapsed >= idle.limit) {
        line_rules.keyboard_expired();
        return true;
    }
    if (!is_status_second(elapsed)) return false;
    call_rules.show_status(0);
    if (elapsed >= chat_restart_seconds && call_rules.sysop_chat_active())
        idle.start = seconds_since_midnight();  // chat never times out
    if (idle.limit > 0 && idle.limit - elapsed < bell_warning_seconds) ring_bell();
    return false;
}

constexpr int nothing_received = -1;

// A byte from the caller, abort_key when the caller has gone, or nothing_received.
int remote_key() {
    keys.key_from_remote = true;
    if (!carrier_present()) {
        line_rules.carrier_check();
        if (!carrier_present()) return abort_key;
    }
    if (!com_ready()) return nothing_received;
    const std::uint8_t b = com_read();
    return b == abort_key ? nothing_received : b;  // 227 is never a key from the line
}

std::uint8_t wait_for_key() {
    com_drain();
    IdleClock idle;
    idle.start = seconds_since_midnight();
    idle.limit = static_cast<std::int32_t>(host.board_setup.keyboard_timeout) * 60;
    for (;;) {
        com_pause_char_off();  // any output during the wait (a bell) switches it back on
        line_rules.time_limit_check();
        if (run.logoff_pending) return abort_key;
        if (local_key_pressed()) return local_key();
        if (output.line_count >= cut_count) return ctrl_k;
        if (!output.local_login) {
            const int b = remote_key();
            if (b != nothing_received) return static_cast<std::uint8_t>(b);
        } else if (platform::clock().hangup_signalled()) {
            line_rules.carrier_check();  // SIGHUP or SIGTERM ends a local run too
            if (run.logoff_pending) return abort_key;
        }
        const std::int32_t now = seconds_since_midnight();
        std::int32_t elapsed = now - idle.start;
        if (elapsed < 0 || elapsed > longest_idle) {
            elapsed = 0;
            idle.start = now;
        }
        if (elapsed == idle.previous)
            wait_for_next_second();
        else if (second_checks(idle, elapsed))
            return abort_key;
        idle.previous = elapsed;
    }
}

std::uint8_t next_key() {
    if (!output.local_type_ahead.empty()) {
        const std::uint8_t key = output.local_type_ahead.byte(0);
        output.local_type_ahead.erase(0, 1);
        keys.key_from_remote = false;  // the sysop typed it while output ran
        return key;
    }
    if (keys.input_file.mode == TextMode::reading) {
        const int b = text_read_byte(keys.input_file);
        if (b >= 0) {
            keys.key_from_remote = false;
            return static_cast<std::uint8_t>(b);
        }
        text_close(keys.input_file);
    }
    return wait_for_key();
}

// --- line_input ----------------------------------------------------------------------------

struct EditLine {
    Text<255>& line;
    std::size_t maximum;
    bool echo;
};

// The line as the caller sees it: with echo off every character is a dot, also when the line
// is shown again after a redisplay (a password must never appear in clear).
Text<255> shown_line(const EditLine& e) {
    if (e.echo) return e.line;
    Text<255> dots;
    for (std::size_t i = 0; i < e.line.size(); ++i) dots += '.';
    return dots;
}

void redisplay(std::string_view prompt) {
    output.local_type_ahead.clear();
    put_char('\r');
    put_long(prompt);
    output.line_count = 1;
}

void rub_out_last(EditLine& e) {
    if (e.line.empty()) return;
    e.line.cut(e.line.size() - 1);
    put_text(rub_out_echo);
}

void add_char(EditLine& e, std::uint8_t c) {
    filter_input_char(c);
    if (c == 0) return;
    if (e.line.size() >= e.maximum) {
        ring_bell();
        return;
    }
    if (where_x() >= last_column) new_line();
    e.line.push_back(static_cast<char>(c));
    put_char(e.echo ? static_cast<char>(c) : '.');
}

void key_nothing(EditLine&) {}

void key_erase_line(EditLine& e) {
    std::string echo;
    while (!e.line.empty()) {
        e.line.cut(e.line.size() - 1);
        echo += rub_out_echo;
    }
    put_long(echo);  // whole triples: 240 is a multiple of 3
}

void key_tab(EditLine& e) {
    do add_char(e, ' ');
    while (e.line.size() < e.maximum && e.line.size() % 4 != 0);
}

void key_rub_out(EditLine& e) { rub_out_last(e); }
void key_flush(EditLine&) { flush_output(); }

struct EditKey {
    std::uint8_t code;
    void (*action)(EditLine&);
};
constexpr EditKey edit_keys[] = {
    {enter, key_nothing}, {line_feed, key_nothing}, {no_key, key_nothing}, {escape, key_erase_line},
    {tab, key_tab},       {backspace, key_rub_out}, {del, key_rub_out},    {ctrl_k, key_flush},
};

void act_on_key(EditLine& e, std::uint8_t key) {
    for (const EditKey& k : edit_keys) {
        if (k.code == key) {
            k.action(e);
            return;
        }
    }
    if (key >= 32)
        add_char(e, key);
    else
        ring_bell();
}

// The caller's (or the sysop's) Ctrl-K, not a redisplay the door asked for: that leaves the
// count in the cut range, a flush above it, and a key read before the flush below it.
bool is_flush(std::uint8_t key, std::int16_t count_before) {
    return key == ctrl_k && (count_before < cut_count || count_before > flushed_above);
}

// Word scanner: a word ends at a character of code 32 or less, ";" or ",".
bool ends_word(unsigned char c) { return c <= 32 || c == ';' || c == ','; }
bool is_delimiter(unsigned char c) { return c == ';' || c == ','; }

}  // namespace

std::uint8_t get_key() {
    const char letter = keys.function_letter;
    const std::uint8_t key = next_key();
    set_function(letter);  // a sysop action during the wait may have changed it
    return key;
}

void line_input(Text<255>& line, int maximum, bool echo) {
    const Text<255> prompt = output.current_line;
    EditLine e{line, static_cast<std::size_t>(std::clamp(maximum, 0, longest_line)), echo};
    if (output.line_count > prompt_lost_above) redisplay(prompt);
    output.line_count = 1;
    send_default_colour();
    put_long(shown_line(e));
    std::uint8_t key = 0;
    do {
        if (!run.logoff_pending) {  // a call that is ending gets no warnings, only the abort
            call_rules.check_node_chat();
            call_rules.disconnect_warning();
        }
        if (output.line_count >= cut_count) {
            redisplay(prompt);
            send_default_colour();
            put_long(shown_line(e));
        }
        key = get_key();
        if (keys.flush_ends_line && is_flush(key, output.line_count)) {
            // The output is cut quietly (the BIOS driver flushes now): no "^K", and the
            // question is not asked again.
            flush_output();
            output.line_count = cut_count;
            line.clear();
            keys.line_flushed = true;
            return;
        }
        send_default_colour();
        if (key == abort_key) {
            line_rules.carrier_check();
            line = std::string_view("\xE3", 1);
            return;
        }
        act_on_key(e, key);
    } while (key != enter && !run.logoff_pending);
    output.current_line = prompt;
    output.current_line += shown_line(e);  // a later redisplay shows both
}

void get_line(Text<255>& line, int maximum) {
    line.clear();
    line_input(line, maximum, true);
}

void get_command() { read_command_line(0); }

void next_word() {
    if (output.line_count >= stopped_count && output.line_count < cut_count) output.line_count = 1;
    keys.current_word = split_word(keys.stacked_input);
    keys.current_word_value = text_to_int(keys.current_word);
}

// A word ended by blanks takes one following ";" or "," with it, so that «7 ;x» gives 7 and x;
// two delimiters in a row still give an empty word.
Text<128> split_word(Text<255>& text) {
    trim_left(text);
    trim_right(text);
    std::size_t end = 0;
    while (end < text.size() && !ends_word(text.byte(end))) ++end;
    Text<128> word = text.view().substr(0, std::min(end, word_capacity));
    std::size_t taken = end;
    if (taken < text.size()) {
        const bool blank_ended = !is_delimiter(text.byte(taken));
        ++taken;
        if (blank_ended) {
            std::size_t next = taken;
            while (next < text.size() && text.byte(next) <= 32) ++next;
            if (next < text.size() && is_delimiter(text.byte(next))) taken = next + 1;
        }
    }
    text.erase(0, taken);
    return word;
}

void unget_word() {
    if (keys.current_word.empty()) return;
    Text<255> joined = keys.current_word;
    joined += ' ';
    joined += keys.stacked_input;
    keys.stacked_input = joined;
    trim_right(keys.stacked_input);
}

void force_redisplay() {
    output.local_type_ahead.clear();
    output.line_count = cut_count;
}

void show_prompt(std::string_view question, std::string_view choices) {
    std::string text = "$YELLOW$";
    text += question.substr(0, 80);
    text += " $GREEN$";
    text += choices.substr(0, 80);
    show_text(text);
}

void set_function(char letter) {
    if (letter == keys.function_letter) return;
    keys.function_letter = letter;
    call_rules.show_status(0);
}

bool function_allowed(char letter) {
    const int index = letter - '0';
    if (index < 0 || index >= static_cast<int>(std::size(keys.functions))) return false;
    return keys.functions[index].min_security <= host.security_level;
}

bool check_function(char letter) {
    if (function_allowed(letter)) {
        set_function(letter);
        return true;
    }
    new_line();
    macros.param_3 = keys.current_word;  // typed by the caller: shown as it is
    macros.param_3_from_caller = true;
    call_rules.log_line(security_refusal, true);
    macros.param_3_from_caller = false;
    keys.current_word.clear();
    keys.stacked_input.clear();
    return false;
}

Text<8> key_name(std::uint8_t key) {
    struct Named {
        std::uint8_t key;
        const char* name;
    };
    static constexpr Named named[] = {{enter, "Enter"}, {escape, "Esc"}, {del, "Del"}};
    for (const Named& n : named)
        if (n.key == key) return Text<8>(n.name);
    Text<8> shown;
    if (key < 32) {
        shown += '^';
        key = static_cast<std::uint8_t>(key + 64);
    }
    shown.push_back(static_cast<char>(key));
    return shown;
}

void filter_input_char(std::uint8_t& c) {
    if (host.board_setup.allow_all_chars) return;
    for (const CodeRange& r : refused_codes)
        if (c >= r.first && c <= r.last) c = 0;
}

}  // namespace zorvane
