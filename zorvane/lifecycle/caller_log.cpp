// The host's caller log: one line per entry, opened, appended to and closed each time; the
// printer copy of log lines; and the door's own logoff of a caller it ends the call for.
#include "zorvane/lifecycle/caller_log.h"

#include <algorithm>

#include "zorvane/console/display_file.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/files/copy_security.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/platform/device.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/filenames.h"
#include "zorvane/util/strings.h"

namespace zorvane {

CallerLogState caller_log;

namespace {

constexpr int log_width = 62;
constexpr std::string_view log_indent = "      ";
constexpr int minutes_per_day = 1440;

bool printer_switch_on() { return host.pcboard_sys_image.ch(sys_field::printer_switch) == '-'; }

// Appends one line in one write. A log that cannot be opened drops the line silently (no DOS
// error line and no pause for every line). A line that could not be written is run-time
// error 101, except on the fatal path, which is already ending the program and must run to
// its end.
void append_log_line(std::string_view line) {
    TextFile log;
    bind_text_file(log, run.caller_log_name.view());
    if (text_open_append_quiet(log) != 0) return;
    Text<log_width + 2> record = pad_right(line, log_width);
    record += "\r\n";
    text_write(log, record);
    text_close_checked(log);
}

Text<255> off_line() {
    Text<255> line = "@SYSDATE@ (@SYSTIME@) ";
    if (host.board_setup.multi_node) line += "($NODE$)";
    line += " $NAME$ Off ";
    line += run.mode_letter == 'G' ? "Automatically" : "Abnormally";
    return line;
}

void update_last_on_date() {
    UserRecord& user = host.user_record;
    const Text<6> today = date_yymmdd();
    if (user.text(user_field::last_date_on) == today.view()) return;
    user.set_text(user_field::last_date_on, today.view());
    user.set_word(user_field::minutes_today, 0);
}

// Charges the call to the day's minutes and returns the minutes used for the log. After
// midnight the day's share counts from midnight; won time lowers it, lost time raises it.
int charge_minutes_today() {
    const PcboardSys& sys = host.pcboard_sys_image;
    int start = sys.word(sys_field::logon_minute);
    const int now = minutes_since_midnight();
    int used_for_log = now - start + 1;
    if (now < start) {
        start = 0;
        used_for_log += minutes_per_day;
    }
    const int used_today = now - start + 1;
    UserRecord& user = host.user_record;
    // A win larger than the day's usage leaves none used, never a negative count.
    const std::int64_t today = std::int64_t{user.word(user_field::minutes_today)} + used_today -
                               sys.word(sys_field::credit);
    user.set_word(user_field::minutes_today, clamp_minutes(std::max<std::int64_t>(today, 0)));
    return used_for_log;
}

void run_scheduled_event() {
    log_line("Scheduled Event ran at @SYSTIME@", false);
    log_raw(separator_line);
    move_file(join_path(run.system_dir.view(), "EVENT.SYS").view(),
              join_path(run.system_dir.view(), "EVENT.BAT").view());
    caller_log.event_ran = true;
}

// ENDPCB tells the host to end its run after this caller; line 78 asks for that next time.
void sysop_next_flags() {
    PcboardSys& sys = host.pcboard_sys_image;
    if (sys.ch(sys_field::sysop_next) == 'X') {
        PathText marker = run.system_dir;
        marker += "\\ENDPCB";
        dos_make_empty(marker.view());
    }
    if (host.board_setup.sysop_next_at_logoff && sys.ch(sys_field::sysop_next) == ' ')
        sys.set_byte(sys_field::sysop_next, 'X');
}

}  // namespace

void log_line(std::string_view text, bool show) {
    const Text<128> t = text;
    if (show) {
        Text<255> shown = "$WHITE$";
        shown += t;
        show_line(shown.view());
    }
    Text<255> logged = log_indent;
    logged += t;
    log_raw(logged.view());
}

void log_raw(std::string_view text) {
    Text<255> line = text;
    expand_macros(line);
    if (printer_switch_on()) {
        Text<255> printed = line;
        printed += "\r\n";
        print_text(printed.view());
    }
    if (run.caller_log_name.view().empty()) return;
    append_log_line(line.view());
}

void print_text(std::string_view text) {
    const int printer = host.board_setup.printer_number;
    if (printer <= 0) return;
    const Text<128> t = text;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!platform::printer().put(printer - 1, t.byte(i))) {
            host.pcboard_sys_image.set_text(sys_field::printer_switch, " 0");
            output.printer_on = false;
            return;
        }
    }
}

void write_exit_lines(std::uint16_t minutes_used) {
    new_line();
    macros.param_5w = minutes_used;
    log_line("Minutes Used: $5W$", true);
    new_line();
    send_default_colour();
    log_raw(off_line().view());
    log_raw(separator_line);
}

void logoff_processing() {
    const bool quiet = keys.stacked_input.front() == 'Q';
    update_last_on_date();
    host.user_record.set_text(user_field::last_time_on,
                              host.pcboard_sys_image.text(sys_field::logon_time));
    const int used_for_log = charge_minutes_today();
    output.line_count = logoff_count;  // the logoff screen runs without More prompts
    const std::string_view logoff_screen = host.board_setup.logoff_display.view();
    if (!quiet && !logoff_screen.empty()) {
        paging.logoff_screen = true;
        display_file(logoff_screen, 2);
        paging.logoff_screen = false;
    }
    write_exit_lines(static_cast<std::uint16_t>(used_for_log));
    if (event_limit_check(true)) run_scheduled_event();
    sysop_next_flags();
}

}  // namespace zorvane
