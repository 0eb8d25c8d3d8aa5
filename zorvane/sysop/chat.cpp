// The operator page, the keyboard chat, the node list and node chat requests.
#include "zorvane/sysop/chat.h"

#include <string>

#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/call/run_record.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/display_file.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/platform/device.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/sysop/sysop_keys.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace zorvane {

ChatState chat;

namespace {

constexpr std::uint8_t escape = 27;
constexpr int page_seconds = 30;
constexpr std::uint16_t node_records_per_read = 20;

struct StatusWord {
    char status;
    std::string_view word;
};
constexpr StatusWord node_status_words[] = {
    {' ', "No Caller this Node"}, {'A', "Available for Chat"}, {'D', "Out of Code in Door"},
    {'L', "Auto Logoff Pending"}, {'R', "Chat Request Sent"},  {'U', "Unavailable for Chat"},
    {'T', "Transferring a File"}, {'E', "Entering a Message"}, {'G', "Chatting with Group"},
    {'X', "Drop to DOS Pending"},
};

// The trimming matters to show_node_record, which leaves out the dash when the city comes back
// empty.
std::string_view field_text(const NodeRecord& r, Field f) { return trimmed_right(r.text(f)); }

// The page ends early at a key on the local keyboard, the caller's Ctrl-K (either driver) or
// the end of the call (the caller gone, SIGHUP or SIGTERM).
bool page_interrupted() {
    if (local_key_pressed()) return true;
    com_take_ctrl_k();
    if (output.line_count >= stopped_count || run.logoff_pending) return true;
    if (platform::clock().hangup_signalled()) return true;
    return !output.local_login && !carrier_present();
}

// One second of the page, woken by whatever may end it. True when the page is to end.
bool page_second_interrupted() {
    auto& clock = platform::clock();
    // The deadline is fixed once, so a wake-up that does not end the page does not lengthen the
    // second.
    const std::int64_t deadline = clock.monotonic_ms() + 1000;
    for (;;) {
        if (page_interrupted()) return true;
        if (clock.monotonic_ms() >= deadline) return false;
        wait_until(
            deadline,
            {.line_input = !output.local_login, .line_output = false, .console_input = true});
    }
}

// The page: dots for up to 30 seconds while the sysop's console beeps. True when a local key
// is waiting afterwards.
bool ring_sysop() {
    for (int i = 1; i <= page_seconds; ++i) {
        if (page_interrupted()) break;
        // The bell goes out on odd seconds only, at most 15 times in a full page, while a dot is
        // put every second.
        if (i % 2 == 1) screen_write("\a");
        put_text(".");
        if (page_second_interrupted()) break;
    }
    // Asked afresh, because the loop may also have ended on Ctrl-K, a lost caller or the time
    // running out. The key is not taken here; page_operator reads it.
    return local_key_pressed();
}

// One key of the chat; shown to both sides.
void chat_key(std::uint8_t key, std::uint8_t previous) {
    show_text(keys.key_from_remote ? "$WHITE$" : "$GREEN$");
    switch (key) {
        case '\n':
        case ctrl_k:
        case 26:
        case escape:
        case no_key: return;
        case ' ':
            // The local screen's cursor decides the line breaks for both sides. From column 79 on,
            // a space becomes a new line.
            if (where_x() > 78)
                new_line();
            else
                put_space();
            return;
        case 8:
        case 127:
            // Steps back, blanks the character and steps back again. At column 1 nothing happens,
            // so a finished line cannot be reopened.
            if (where_x() > 1) put_text("\b \b");
            return;
        case '\r': new_line(); return;
        default:
            // A word that would start after column 68 goes to the next line whole; a longer one is
            // cut at column 79. After a space, a letter at column 69 therefore opens a new line,
            // while one in mid-word stays.
            if ((previous == ' ' && where_x() > 68) || where_x() > 78) new_line();
            put_char(static_cast<char>(key));
    }
}

void show_node_record(const NodeRecord& r) {
    // Must be set before the next show_text, which puts it in place of $2$.
    macros.param_2 = r.text(node_field::number);
    show_text("$RED$ $2$    ");
    // Padding to 21 keeps the callers in one column; the longest status word in the table has 20
    // characters.
    show_text(std::string("$GREEN$") +
              pad_right(node_status_word(r.ch(node_field::status)), 21).str());
    // Names and cities come from other callers: shown as they are, never as macros.
    show_text("   $CYAN$");
    put_text(field_text(r, node_field::name));
    const auto city = field_text(r, node_field::city);
    if (!city.empty()) put_text(std::string(" - ") + std::string(city));
    clear_to_eol();
    new_line();
}

void announce_request(const NodeRecord& r, std::uint16_t node_number) {
    erase_line(0);
    macros.param_5w = node_number;
    show_text("$RED$(");
    put_text(field_text(r, node_field::name));
    show_text(") on node ($5W$) wants to CHAT with you!");
    ring_bell();
    new_line();
    display_file("ZORREQ");
    // Stops check_node_chat from looking again until the watch is turned back on. The pass that is
    // running still goes to the end of the file, so further requests found in it are announced
    // too.
    chat.node_chat_watch = false;
    force_redisplay();
}

}  // namespace

std::string_view node_status_word(char status) {
    for (const StatusWord& s : node_status_words)
        if (s.status == status) return s.word;
    // Every status outside the table ends here, including the node numbers that check_node_chat
    // looks for in the same field. The number itself is not added.
    return "Chatting with Node ";
}

void page_operator() {
    if (!check_function('O')) return;
    call_rules.log_line("Operator Paged at @SYSTIME@", false);
    if (host.pcboard_sys_image.ch(sys_field::page_bell) != '-') {
        show_line("Sysop is not available.");
        return;
    }
    new_line();
    screen_write("Press (Space) to answer page, anything else to ignore.");
    new_line();
    show_text("$RED$Page ends in 30 seconds.  (Ctrl-K) Aborts.");
    if (ring_sysop()) {
        std::uint8_t key = local_read_key();
        if (key == ' ')
            sysop_chat();
        else if (key == 0)
            sysop_key(local_read_key());
        return;
    }
    new_line();
    new_line();
}

void sysop_chat() {
    if (chat.sysop_chat_active) return;
    chat.sysop_chat_active = true;
    com_ctrl_k_as_key(true);
    host.pcboard_sys_image.set_text(sys_field::display_switch, "-1");
    new_line();
    new_line();
    screen_write("Press (ESC) to exit chat mode.  ");
    call_rules.log_line("Sysop CHAT active at @SYSTIME@", true);
    display_file("ZORCHAT");
    std::uint8_t previous = '?';
    for (;;) {
        output.line_count = 1;
        set_function('7');
        const std::uint8_t key = get_key();
        if (key == abort_key) break;
        if (key == escape && !keys.key_from_remote) break;
        chat_key(key, previous);
        previous = key;
    }
    com_ctrl_k_as_key(false);
    new_line();
    call_rules.log_line("Sysop CHAT ended at @SYSTIME@", true);
    new_line();
    chat.sysop_chat_active = false;
}

void show_node_status() {
    RecordFile nodes;
    if (!record_file_open(nodes, host.board_setup.node_status_file.view(), node_records_per_read,
                          sizeof(NodeRecord::bytes)))
        return;
    new_line();
    show_line("Node          Status                     Caller");
    put_line("----   ---------------------   -------------------------");
    NodeRecord r;
    while (record_file_next(nodes, r.bytes)) {
        if (r.ch(node_field::number) == ' ') continue;
        // Skips the record but keeps reading, so the loop still ends at the end of the file and
        // the close below is reached.
        if (more_check()) continue;
        show_node_record(r);
    }
    record_file_close(nodes);
}

void check_node_chat() {
    const BoardSetup& b = host.board_setup;
    if (!b.multi_node || !chat.node_chat_watch) return;
    std::int32_t now = seconds_since_midnight();
    // The clock starts again at midnight. With a last check at 86390 and a timing of 60, a clock
    // of 5 counts as 86405 and is too early; at 50 it counts as 86450 and the check runs.
    if (now < chat.last_node_check) now += 86400;
    if (chat.last_node_check + b.node_chat_timing > now) return;
    // Noted before the file is opened, so a failed open also waits the full interval before the
    // next try.
    chat.last_node_check = now;
    // A node text without digits is node 0: no record can be addressed to it.
    const std::int16_t mine = text_to_int(b.node_id.view());
    if (mine == 0) return;
    RecordFile nodes;
    if (!record_file_open(nodes, b.node_status_file.view(), node_records_per_read,
                          sizeof(NodeRecord::bytes)))
        return;
    NodeRecord r;
    while (record_file_next(nodes, r.bytes)) {
        if (r.ch(node_field::number) == ' ') continue;
        // A request is a record whose status field holds this node's number. Letter statuses read
        // as 0, which is why a node number of 0 has already returned above.
        if (text_to_int(r.text(node_field::status)) != mine) continue;
        // The asking node's number is taken from the record's place in the file, not from its
        // number field.
        announce_request(r, record_file_number(nodes));
    }
    record_file_close(nodes);
}

}  // namespace zorvane
