// The output path. Every character the door shows goes through put_raw, which copies it to the
// caller's line, the trace file, the printer and the local screen, polls the local keyboard
// once, and keeps the text of the current screen line.
#include "zorvane/console/output.h"

#include <algorithm>

#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/call/run_record.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/comm/line_rules.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/paging.h"
#include "zorvane/console/trace.h"
#include "zorvane/platform/device.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/door_record.h"

namespace zorvane {

DOOR_RECORD OutputState output;

namespace {

constexpr std::size_t put_limit = 240;
constexpr char bell = 7;
constexpr char carriage_return = 13;
constexpr int screen_columns = 80;

constexpr std::string_view blanks =
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "               ";
static_assert(blanks.size() == 255);

// Columns that a text takes on the screen: escape sequences and control characters take
// none, a backspace takes one back.
int columns_of(std::string_view text) {
    int columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 27 && i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;  // to the final byte of the sequence
            while (i < text.size() && (text[i] < '@' || text[i] > '~')) ++i;
        } else if (c == 27) {
            ++i;
        } else if (c == 8) {
            columns = std::max(columns - 1, 0);
        } else if (c >= 32) {
            ++columns;
        }
    }
    return columns;
}

bool display_switch_on() { return host.pcboard_sys_image.ch(sys_field::display_switch) == '-'; }
bool alarm_switch_off() { return host.pcboard_sys_image.ch(sys_field::alarm_switch) == ' '; }

// One key from the local keyboard, if one is waiting: extended keys go to the sysop's
// handler, Ctrl-K flushes, everything else waits for the next key request.
void poll_local_keyboard() {
    if (!local_key_pressed()) return;
    const std::uint8_t key = local_read_key();
    if (key == 0)
        call_rules.sysop_key(local_read_key());
    else if (key == ctrl_k)
        flush_output();
    else if (key != abort_key)
        output.local_type_ahead.push_back(static_cast<char>(key));
}

// Hex digit value as the attribute codes read it: "0".."9" and "A".."F" give 0..15.
int attribute_digit(char c) {
    int v = static_cast<unsigned char>(c) - 48;
    if (v > 9) v -= 7;
    return v;
}

void show_text_then(std::string_view text, bool line_end_follows) {
    Text<255> t(text.substr(0, put_limit));
    expand_macros(t);
    t.cut(put_limit);
    output.line_end_follows = line_end_follows;
    put_raw(t);
}

}  // namespace

void put_raw(std::string_view text) {
    const bool line_end_follows = output.line_end_follows;
    output.line_end_follows = false;
    text = text.substr(0, put_limit);
    // The text is copied before anything that may change what the caller passed (the cut
    // line below, a sysop key): only then.
    Text<put_limit> copy;
    auto keep = [&] {
        if (text.data() == copy.data()) return;
        copy = text;
        text = copy.view();
    };
    if (output.line_count > flushed_above) {
        keep();
        output.line_count = cut_count;
        if (columns_of(output.current_line.view()) > 0) new_line();
        show_line("^K");
    }
    if (local_key_pressed()) {
        keep();
        poll_local_keyboard();
    }
    if (text.empty()) return;
    if (!output.local_login) {
        if (line_end_follows)
            com_queue(text);
        else
            com_send(text);
    }
    if (output.trace_on) trace_write(text);  // no call for every piece while no trace is on
    if (output.printer_on) call_rules.print_text(text);
    std::string_view local = text;
    if (local.front() == bell && alarm_switch_off()) local.remove_prefix(1);
    if (local.empty()) return;
    if (local.front() == carriage_return)
        output.current_line.clear();
    else
        output.current_line.append(local);
    if (!display_switch_on()) return;
    if (line_end_follows)
        screen_write_held(local);
    else
        screen_write(local);
}

bool whole_lines_possible() {
    return !output.trace_on && !output.printer_on && output.line_count <= flushed_above;
}

std::size_t put_whole_lines(std::string_view text, int count) {
    output.line_end_follows = false;
    if (local_key_pressed()) poll_local_keyboard();
    if (output.line_count > flushed_above) return 0;  // the sysop's Ctrl-K: none of it goes
    std::string_view sent = text;
    if (!output.local_login) sent = text.substr(0, com_send_block(text));
    if (sent.size() < text.size()) {  // a part: the rest waits, or is cut, out of time or gone
        count = static_cast<int>(std::count(sent.begin(), sent.end(), '\n'));
        std::string_view last_line = sent;  // the part of a line that went, if any
        if (const std::size_t end = sent.rfind('\n'); end != std::string_view::npos) {
            output.current_line = "\n";
            last_line.remove_prefix(end + 1);
        }
        output.current_line.append(last_line);
        if (display_switch_on()) screen_write(sent);
    } else {
        output.current_line = "\n";  // what the last line end leaves
        if (display_switch_on()) screen_write_lines(text, count);
    }
    if (output.line_count <= flushed_above)
        for (int i = 0; i < count; ++i) output.line_count = count_line(output.line_count);
    line_rules.carrier_check();
    return sent.size();
}

void put_char(char c) { put_raw(std::string_view(&c, 1)); }

void new_line() {
    com_wait_queue(2400);
    line_rules.carrier_check();
    output.line_end_follows = false;  // the pair is the line end: it goes out now
    put_raw("\r\n");                  // one write for the pair, to every sink
    output.current_line = "\n";       // what a CR and then an LF of their own leave
    output.line_count = count_line(output.line_count);
}

void put_text(std::string_view text) { put_raw(text.substr(0, put_limit)); }

void put_line(std::string_view text) {
    output.line_end_follows = true;
    put_text(text);
    new_line();
}

void show_text(std::string_view text) { show_text_then(text, false); }

void show_line(std::string_view text) {
    show_text_then(text, true);
    new_line();
}

void ring_bell() { put_char(bell); }

void put_spaces(int count) {
    if (count <= 0) return;
    put_raw(blanks.substr(0, static_cast<std::size_t>(std::min(count, 255))));
}

void put_space() { put_spaces(1); }

void erase_line(int extra) {
    if (output.printer_on) call_rules.print_text("\n");
    const int columns = columns_of(output.current_line.view());
    if (output.graphics_mode) {
        put_text("\r\x1b[K");
    } else {
        put_char(carriage_return);
        put_spaces(std::clamp(extra + columns, 0, screen_columns));
        put_char(carriage_return);
    }
    send_default_colour();
}

// ANSI.SYS homes the cursor with ESC[2J; terminals of the VT kind leave it where it was.
void clear_screen() {
    put_raw(clear_screen_sequence);
    start_new_page();
}

void clear_to_eol() { put_raw("\x1b[K"); }

Text<30> ansi_colour(std::string_view parameters) {
    Text<30> sequence;
    if (output.graphics_mode) {
        sequence = "\x1b[";
        sequence += parameters.substr(0, 30);
        sequence += "m";
    }
    output.current_colour = sequence;
    return sequence;
}

Text<20> named_colour(int index) {
    if (index < 0 || index >= static_cast<int>(output.named_colours.size())) return {};
    return ansi_colour(output.named_colours[static_cast<std::size_t>(index)]);
}

void send_default_colour() { put_raw(named_colour(0)); }

Text<30> attribute_colour(std::string_view code) {
    if (code.size() < 4) return {};
    int background = attribute_digit(code[2]);
    int foreground = attribute_digit(code[3]);
    if (background == 0 && foreground == 0) {
        save_attribute();
        return {};
    }
    if (background == 15 && foreground == 15) {
        foreground = saved_attribute() & 0x0F;
        background = (saved_attribute() >> 4) & 0x0F;
    }
    if (foreground < 0 || foreground > 15 || background < 0 || background > 15) return {};
    Text<30> parameters("0");
    parameters += foreground_fragments[static_cast<std::size_t>(foreground)];
    parameters += background_fragments[static_cast<std::size_t>(background)];
    return ansi_colour(parameters);
}

void flush_output_state() {
    output.line_count = flushed_count;
    output.local_type_ahead.clear();
    keys.stacked_input.clear();
}

}  // namespace zorvane
