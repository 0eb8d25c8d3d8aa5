// Sysop function keys and the status area. Every key the local keyboard gives as an extended
// key comes here; its action runs at once, nested in whatever output or input noticed it, and
// the status area is drawn again afterwards in the mode the key selects.
#include "zorvane/sysop/sysop_keys.h"

#include <algorithm>
#include <string>

#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/call/run_record.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/comm/line_rules.h"
#include "zorvane/console/display_file.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/console/trace.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/platform/device.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/sysop/chat.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/hooks.h"
#include "zorvane/util/mbf.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace zorvane {

SysopState sysop;

namespace {

constexpr std::string_view help_line_1 =
    "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v";
constexpr std::string_view help_line_2 =
    "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ";
static_assert(help_line_2.size() == 79);

constexpr int last_status_column = 79;  // column 80 of the last row would scroll the screen
constexpr int area_columns = 70;
constexpr std::string_view areas_label = " Areas: ";
constexpr int area_first_column = static_cast<int>(areas_label.size()) + 1;
constexpr std::size_t macro_limit = 128;
constexpr std::int64_t answer_look_ms = 1000;

constexpr std::string_view blanks =
    "                                                                                ";

int main_rows() { return local_screen.main_window_rows; }
bool switch_on(Field f) { return host.pcboard_sys_image.ch(f) == '-'; }

// --- writing the status rows ------------------------------------------------------------------

// Text at the cursor, never past column 79: a status row must not wrap or scroll the screen.
void put(std::string_view text) {
    const int room = last_status_column - where_x() + 1;
    if (room > 0) screen_put(text.substr(0, static_cast<std::size_t>(room)));
}

void line_end() { screen_put("\r\n"); }

// Blanks up to column c; a cursor already right of c moves back to it.
void fill_to(int column) {
    const int x = where_x();
    if (x < column)
        put(blanks.substr(0, static_cast<std::size_t>(column - x)));
    else if (x > column)
        goto_xy(column, where_y());
}

void put_number(long n) { put(std::to_string(n)); }

// A kilobyte figure: the real's whole bytes div 1024 with its "k", cut to 8 characters.
void put_kilobytes(Field real) {
    Text<8> t(std::to_string(mbf_double_to_long(host.user_record.at(real)) / 1024));
    t += 'k';
    put(t);
}

void status_prefix() {
    if (host.board_setup.multi_node) {
        colours_normal();
        put(host.board_setup.node_id.view());
        put(" ");
        colours_status();
    } else {
        put(" ");
    }
}

void show_help() {
    put(help_line_1);
    put(short_version);
    fill_to(last_status_column);
    line_end();
    put(help_line_2);
}

void show_caller_details() {
    const UserRecord& u = host.user_record;
    put(" ");
    put(u.text(user_field::data_phone));
    put(" /  ");
    put(u.text(user_field::home_phone));
    put("  E/D: ");
    put(u.text(user_field::expiry_date));
    put("  P/W: ");
    put(std::string(user_field::password.width, '*'));
    fill_to(last_status_column);
    line_end();
    put("  C1: ");
    put(u.text(user_field::comment1));
    put("   C2: ");
    put(u.text(user_field::comment2));
    fill_to(last_status_column);
}

// The caller counts as registered in the main board and in the conference he is in.
bool registered_in(int conference) {
    return conference == 0 || conference == host.current_conference;
}

char ruler_mark(int n) {
    if (n == 0) return 'M';
    if (n > host.highest_conference) return ' ';
    if (n % 10 == 0) return static_cast<char>('0' + n / 10 % 10);
    return '.';
}

// The ruler's marks stand right above the "Areas" row's digits (from column 9), whatever the
// length of the prefix before them; the column before a mark holds its hundreds digit.
void show_conference_areas() {
    auto& start = sysop.area_page_start;
    if (sysop.last_status_mode == status_areas && start + area_columns < host.highest_conference)
        start = static_cast<std::uint16_t>(start + area_columns);
    else
        start = 0;
    std::string ruler(1 + area_columns, ' ');
    std::string areas(area_columns, ' ');
    for (int i = 0; i < area_columns; ++i) {
        const int n = start + i;
        ruler[1 + i] = ruler_mark(n);
        if (n != 0 && n <= host.highest_conference && n % 10 == 0 && n >= 100)
            ruler[i] = static_cast<char>('0' + n / 100 % 10);
        if (n <= host.highest_conference && registered_in(n))
            areas[i] = static_cast<char>('0' + n % 10);
    }
    fill_to(area_first_column - 1);
    put(ruler);
    fill_to(last_status_column);
    line_end();
    put(areas_label);
    put(areas);
    fill_to(last_status_column);
}

// YYMMDD as MM-DD-YY.
std::string us_date(std::string_view yymmdd) {
    std::string d(yymmdd.substr(0, 6));
    d.resize(6, ' ');
    return d.substr(2, 2) + "-" + d.substr(4, 2) + "-" + d.substr(0, 2);
}

void show_caller_statistics() {
    const UserRecord& u = host.user_record;
    put(" (");
    put(us_date(u.text(user_field::last_date_on)));
    put(")  #On=");
    put_number(u.word(user_field::times_on));
    put("  Sec");
    put_number(host.current_conference);
    put("=");
    put_number(host.security_level);
    put("  Up=");
    put_number(u.word(user_field::uploads));
    put("/");
    put_kilobytes(user_field::total_up);
    put("  Dn=");
    put_number(u.word(user_field::downloads));
    put("/");
    put_kilobytes(user_field::total_down);
}

// The filled status fields, right-aligned to end one blank before the function letter, as
// many whole ones as fit after the switches (a cut figure would mislead).
void show_status_fields(int letter_column) {
    const int room = letter_column - 2 - where_x();  // a blank on each side
    std::string fields;
    for (const auto& field : sysop.status_fields) {
        if (field.empty()) continue;
        const std::size_t wanted = fields.size() + (fields.empty() ? 0 : 1) + field.size();
        if (static_cast<int>(wanted) > room) break;
        if (!fields.empty()) fields += ' ';
        fields += field.view();
    }
    if (fields.empty()) return;
    fill_to(letter_column - 1 - static_cast<int>(fields.size()));
    put(fields);
}

void show_normal() {
    const PcboardSys& sys = host.pcboard_sys_image;
    put("(");
    put(host.baud_text);
    if (sys.ch(sys_field::error_correction) == '-') put("E");
    put(") ");
    put(trimmed_right(host.full_name.view()));
    put(" - ");
    put(host.user_record.text(user_field::city));
    fill_to(67 - static_cast<int>(run.program_name.size()));
    put(run.program_name);
    put(" ");
    put(sys.text(sys_field::logon_time));
    colours_status_blink();
    put(sys.text(sys_field::sysop_next));
    colours_status();
    put(time_text());
    put(" ");
    line_end();
    if (host.security_level > 0) show_caller_statistics();
    put("  (");
    if (switch_on(sys_field::printer_switch)) put("P");
    if (switch_on(sys_field::page_bell)) put("B");
    if (switch_on(sys_field::alarm_switch)) put("A");
    put(")");
    if (output.printer_on) put("P");
    if (output.trace_on) put("F");
    constexpr int letter_column = 66;
    show_status_fields(letter_column);
    fill_to(letter_column);
    put(std::string_view(&keys.function_letter, 1));
    put(" (Home)=Help ");
}

// --- the keys --------------------------------------------------------------------------------

void toggle_switch(Field f) { host.pcboard_sys_image.set_text(f, switch_on(f) ? " 0" : "-1"); }

// The sysop flag: `letter` becomes a blank, anything else becomes `letter`.
void toggle_sysop_flag(char letter) {
    PcboardSys& sys = host.pcboard_sys_image;
    const char now = sys.ch(sys_field::sysop_next);
    sys.set_text(sys_field::sysop_next, now == letter ? " " : std::string_view(&letter, 1));
}

void toggle_printer_switch() { toggle_switch(sys_field::printer_switch); }
void toggle_page_bell() { toggle_switch(sys_field::page_bell); }
void toggle_alarm() { toggle_switch(sys_field::alarm_switch); }
void toggle_display() { toggle_switch(sys_field::display_switch); }
void toggle_sysop_exit() { toggle_sysop_flag('X'); }
void toggle_sysop_next() { toggle_sysop_flag('N'); }

void disconnect() {
    call_rules.log_line("Automatic Disconnect Completed!", false);
    display_file("ZORDUMP");
    run.logoff_pending = true;
}

void chat_with_caller() {
    sysop_chat();
    force_redisplay();
}

void list_nodes() {
    show_node_status();
    force_redisplay();
}

void add_time() { call_rules.adjust_time(300); }
void take_time() { call_rules.adjust_time(call_rules.minutes_left() >= 5 ? -300 : -60); }

// Printing the output turns graphics off for the rest of the call: a printer gets no colours.
void toggle_printer_echo() {
    output.printer_on = !output.printer_on;
    if (!output.printer_on) return;
    output.graphics_mode = false;
    host.pcboard_sys_image.set_text(sys_field::graphics, "N");
}

void toggle_trace() {
    if (output.trace_on)
        trace_close();
    else
        trace_open();
}

void show_memory() {
    screen_write(std::to_string(platform::free_stack_bytes()) + "/" +
                 std::to_string(dos_maxavail()) + "\r\n");
}

// Shift-F1..F10: the macro is typed for the caller's next input; its carriage return makes
// it a whole line unless the cut to 128 characters takes it away.
template <int N>
void type_macro() {
    Text<macro_limit> typed(host.board_setup.sysop_macros[N].view());
    typed += '\r';
    output.local_type_ahead = typed;
}

struct SysopKey {
    std::uint8_t scan;
    void (*action)();  // nullptr: only the status mode
    int status_mode;
};

constexpr SysopKey sysop_key_table[] = {
    {0x3C, auto_lockout, status_normal},     {0x3D, toggle_printer_switch, status_normal},
    {0x3E, toggle_page_bell, status_normal}, {0x3F, sysop_shell, status_normal},
    {0x41, toggle_alarm, status_normal},     {0x42, disconnect, status_normal},
    {0x43, toggle_display, status_normal},   {0x44, chat_with_caller, status_normal},
    {0x48, add_time, status_normal},         {0x50, take_time, status_normal},
    {0x17, input_from_file, status_normal},  {0x19, toggle_printer_echo, status_normal},
    {0x21, toggle_trace, status_normal},     {0x2D, toggle_sysop_exit, status_normal},
    {0x30, show_memory, status_normal},      {0x31, toggle_sysop_next, status_normal},
    {0x32, list_nodes, status_normal},       {0x54, type_macro<0>, status_normal},
    {0x55, type_macro<1>, status_normal},    {0x56, type_macro<2>, status_normal},
    {0x57, type_macro<3>, status_normal},    {0x58, type_macro<4>, status_normal},
    {0x59, type_macro<5>, status_normal},    {0x5A, type_macro<6>, status_normal},
    {0x5B, type_macro<7>, status_normal},    {0x5C, type_macro<8>, status_normal},
    {0x5D, type_macro<9>, status_normal},    {0x47, nullptr, status_help},
    {0x49, nullptr, status_areas},           {0x51, nullptr, status_details},
};

// --- the input file's question, on the local console only ------------------------------------

// The next key from the local keyboard; 0 when there is no console or the call is ending.
std::uint8_t wait_local_key() {
    while (!local_key_pressed()) {
        line_rules.carrier_check();
        if (!local_console() || run.logoff_pending) return 0;
        wait_until(platform::clock().monotonic_ms() + answer_look_ms,
                   {.line_input = false, .line_output = false, .console_input = true});
    }
    return local_read_key();
}

// A line typed at the local keyboard and echoed there alone: the caller neither sees the
// question nor can answer it.
Text<255> local_answer() {
    Text<255> answer;
    for (;;) {
        const std::uint8_t k = wait_local_key();
        if (k == '\r') break;
        if (k == 0) {
            if (!local_console() || run.logoff_pending) break;
            local_read_key();  // an extended key's scan code: not part of a file name
        } else if (k == 8 || k == 127) {
            if (answer.empty()) continue;
            answer.cut(answer.size() - 1);
            screen_write("\b \b");
        } else if (k >= 32 && !answer.full()) {
            answer.push_back(static_cast<char>(k));
            screen_write(std::string_view(answer.data() + answer.size() - 1, 1));
        }
    }
    screen_write("\r\n");
    trim_left(answer);
    trim_right(answer);
    return answer;
}

}  // namespace

void sysop_key(std::uint8_t scan_code) {
    int mode = status_normal;
    for (const SysopKey& k : sysop_key_table) {
        if (k.scan != scan_code) continue;
        if (k.action) k.action();
        mode = k.status_mode;
        break;
    }
    show_status(mode);
}

void set_status_field(int field, std::string_view text) {
    if (field < 0 || field >= status_field_count) return;
    const Text<status_field_width> cut(text);
    auto& stored = sysop.status_fields[field];
    if (stored.view() == cut.view()) return;
    stored = cut;
    if (hooks.status_redraw && sysop.last_status_mode == status_normal) hooks.status_redraw();
}

void show_status(int mode) {
    const int rows = main_rows();
    save_attribute();
    line_rules.carrier_check();
    int x = where_x();
    int y = std::min(where_y(), rows);
    full_window();
    goto_xy(1, rows + 1);
    colours_status();
    if (!switch_on(sys_field::display_switch)) {
        colours_normal();
        clear_window();
        x = y = 1;
    } else if (mode == status_help) {
        show_help();
    } else {
        status_prefix();
        if (mode == status_details)
            show_caller_details();
        else if (mode == status_areas)
            show_conference_areas();
        else
            show_normal();
    }
    main_window(rows);
    goto_xy(x, y);
    sysop.last_status_mode = static_cast<std::uint8_t>(mode);
    restore_attribute();
}

void open_status_area() {
    const int rows = main_rows();
    if (where_y() > rows) screen_write("\r\n\r\n");  // scrolls the text out of the status rows
    main_window(rows);
    goto_xy(1, rows);
    show_status(status_normal);
    hooks.status_redraw = [] { show_status(status_normal); };
}

void close_status_area() {
    hooks.status_redraw = nullptr;
    const int rows = main_rows();
    full_window();
    goto_xy(1, rows + 2);
    clear_to_line_end();
    goto_xy(1, rows + 1);
    clear_to_line_end();
    goto_xy(1, rows);
}

void auto_lockout() {
    if (output.local_login) return;
    host.user_record.set_byte(user_field::security_level, 0);
    call_rules.log_line("Automatic Lock-Out completed!", true);
    run.logoff_pending = true;
}

void sysop_shell() {
    full_window();
    clear_window();
    new_line();
    new_line();
    call_rules.log_line("Sysop exited to DOS at @SYSTIME@", true);
    com_drain();
    screen_write("\r\nType EXIT to return to " + run.program_name.str() + "\r\n");
    std::string shell = run.shell_command.str();
    if (shell.empty()) shell = platform::env_value("SHELL");
    platform::console().run_shell(shell);  // a shell that does not start is ignored
    // The shell ran as a child process: the door's current directory is still its own.
    clear_window();
    output.line_count = 1;
    new_line();
    new_line();
    call_rules.log_line("Sysop back from DOS at @SYSTIME@", true);
    new_line();
    force_redisplay();
}

void input_from_file() {
    TextFile& f = keys.input_file;
    if (f.mode != TextMode::closed) {
        text_close(f);
        return;
    }
    screen_write("\r\nInput from what file: (Enter)=none? ");
    const Text<255> name = local_answer();
    if (!name.empty() && dos_exists(name)) {
        bind_text_file(f, name);
        text_open_read(f);  // open when the I/O result is 0; the file layer reports failures
    }
    keys.stacked_input.clear();
}

}  // namespace zorvane
