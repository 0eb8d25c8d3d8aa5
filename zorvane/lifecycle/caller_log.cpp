// The host's caller log: one line per entry, opened, appended to and closed each time; and
// the printer copy of log lines.
#include "zorvane/lifecycle/caller_log.h"

#include <algorithm>

#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/files/copy_file.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/device.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/strings.h"

namespace zorvane {

CallerLogState caller_log;

namespace {

constexpr int log_width = 62;
constexpr std::string_view log_indent = "      ";

bool printer_switch_on() { return host.pcboard_sys_image.ch(sys_field::printer_switch) == '-'; }

// The line as it is written: control bytes in a visible form (a caller's name or a host's
// text must not act on the terminal of whoever reads the log), then padded or cut to `width`
// columns of what is written.
std::string log_record(std::string_view line, std::size_t width) {
    std::string record = visible_text(line);
    record.resize(width, ' ');
    return record + "\r\n";
}

// Another process held the log's lock past the tries: the sysop learns it from the error log
// and standard error; the line is appended all the same, after the end mark.
void tell_lock_refused(const TextFile& log) {
    Text<255> message = failed_file_text(log.failure);
    message += ": ";
    message += log.failure.reason;
    message += "; its end mark stays before the new lines";
    record_error(error_heading(), message);
}

// Appends one line in one write. A log that cannot be opened drops the line silently (no DOS
// error line and no pause for every line). A line that could not be written is run-time
// error 101, except on the fatal path, which is already ending the program and must run to
// its end.
void append_log_line(std::string_view line, std::size_t width) {
    TextFile log;
    bind_text_file(log, run.caller_log_name.view());
    if (text_open_append_quiet(log) != 0) return;
    if (log.lock_refused) tell_lock_refused(log);
    text_write(log, log_record(line, width));
    text_close_checked(log);
}

// In drop-file mode the door's own log is shared by every node: a line that would not name
// them begins with the node and the caller, which do not count against the 62 columns.
Text<32> who_prefix() {
    if (!drop_file_mode()) return {};
    return host.board_setup.multi_node ? "($NODE$) $NAME$: " : "$NAME$: ";
}

std::size_t expanded_width(std::string_view text) {
    Text<255> t = text;
    expand_macros(t);
    return visible_text(t.view()).size();
}

void write_log(std::string_view text, std::size_t width) {
    Text<255> line = text;
    expand_macros(line);
    if (printer_switch_on()) {
        Text<255> printed = line;
        printed += "\r\n";
        print_text(printed.view());
    }
    if (run.caller_log_name.view().empty()) return;
    append_log_line(line.view(), width);
}

Text<255> off_line() {
    Text<255> line = "@SYSDATE@ (@SYSTIME@) ";
    if (host.board_setup.multi_node) line += "($NODE$)";
    line += " $NAME$ Off ";
    line += run.mode_letter == mode_goodbye ? "Automatically" : "Abnormally";
    return line;
}

}  // namespace

void log_line(std::string_view text, bool show) {
    const Text<128> t = text;
    if (show) {
        Text<255> shown = "$WHITE$";
        shown += t;
        show_line(shown.view());
    }
    const Text<32> who = who_prefix();
    Text<255> logged = log_indent;
    logged += who;
    logged += t;
    write_log(logged.view(), log_width + (who.empty() ? 0 : expanded_width(who.view())));
}

void log_raw(std::string_view text) { write_log(text, log_width); }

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

void report_copy_failure(CopyResult result, std::string_view target) {
    if (result == CopyResult::no_buffer) log_line("Can't allocate COPY_FILE buffer!", true);
    if (result != CopyResult::no_disk_space) return;
    Text<128> message = "Sorry, no disk space for ";
    message += target;
    log_line(message.view(), true);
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

}  // namespace zorvane
