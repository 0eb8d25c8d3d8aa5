// The fatal path: error log, screen, caller log, the caller's notice, the serial stop, the
// fifteen-second prompt and exit code 99. Also the record operations whose failures end there,
// and the door's run-time errors.
#include "zorvane/lifecycle/fatal.h"

#include <string>

#include "zorvane/comm/com_driver.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/console/trace.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/device.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/strings.h"

namespace zorvane {

FatalState fatal;

namespace {

constexpr int fatal_exit_code = 99;
constexpr int prompt_steps = 150;
constexpr std::int32_t prompt_step_ms = 100;

// A second fatal error while the first one runs ends the program at once.
void end_if_already_fatal() {
    if (fatal.running) platform::end_program(fatal_exit_code);
}

bool console_watched() { return platform::console().present(); }

// A check of the set-up reports the error its own way and writes nothing.
[[noreturn]] void report_instead(const Text<255>& message) {
    fatal.report(message.view());
    platform::end_program(fatal_exit_code);
}

// Appends the two lines of one error in one write: lines of other nodes never come between.
// Without a console nobody reads a DOS error line about the log: its open is quiet.
void write_error_log(const Text<255>& heading, const Text<255>& message) {
    TextFile log;
    bind_text_file(log, "$door.err");
    const int result = console_watched() ? text_open_append(log) : text_open_append_quiet(log);
    if (result != 0) return;
    std::string lines = visible_text(heading.view());
    lines += "\r\n ";
    lines += visible_text(message.view());
    lines += "\r\n";
    text_write(log, lines);
    text_close(log);  // a failure here is ignored: the path goes on
}

// The same two lines for the host's log, which is where they are read when no sysop watches
// the console or the working directory takes no error log.
void write_standard_error(const Text<255>& heading, const Text<255>& message) {
    std::string lines = visible_text(heading.view());
    lines += "\n ";
    lines += visible_text(message.view());
    lines += "\n";
    platform::process().error_output(lines);
}

// The caller's line is opened for the notice when the error came before com_init and the
// board has named the caller's port (before PCBOARD.DAT there is no line to open; a drop
// file's host hands the line over whatever the drop file says).
void open_line_for_notice() {
    if (!com.line_opened) choose_line_for_notice();
    if (output.local_login || com.line_opened || host.board_setup.port_number == 0) return;
    com_init();
}

// The name of a failed open and the system's reason, for "[$5W$] Can't open: $3$ ($4$)".
// A name the failure record does not hold is shown as the layer last had it.
void set_open_failure_values() {
    const FileFailure& failure = file_layer.last_failure;
    const bool recorded = failure.name == file_layer.current_file_name;
    macros.param_3 = recorded ? failed_file_text(failure) : file_layer.current_file_name;
    macros.param_4 = recorded ? failure.reason : Text<80>();
}

std::uint16_t shown_count(long n) { return n < 0 ? 65535 : static_cast<std::uint16_t>(n); }

// Whole records of `size` bytes in the open file (the seek to the end leaves its size).
std::int64_t records_in(int handle, std::uint32_t size) {
    dos_lseek(handle, 0, 2);
    return size ? dos_position() / size : 0;
}

[[noreturn]] void beyond_eof(int handle, std::uint32_t record, std::int64_t records,
                             const char* text) {
    name_of_handle(handle);
    macros.param_5w = static_cast<std::uint16_t>(record);
    macros.param_6w = static_cast<std::uint16_t>(records);
    fatal_error(text);
}

// A 16-bit code of the source file's name: together with the line it names the place.
std::uint16_t file_code(const char* path) {
    std::string_view name(path);
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return static_cast<std::uint16_t>(h ^ (h >> 16));
}

}  // namespace

bool fatal_path_running() { return fatal.running; }

// What is known when the error comes: the node once the board has named it, the caller once
// one is known (an error before the board is read shows neither).
Text<255> error_heading() {
    Text<255> heading("@SYSDATE@ @SYSTIME@ ");
    if (host.board_setup.node_id.saved()) heading += "($NODE$) ";
    if (!trimmed_right(host.full_name.view()).empty()) heading += "@USER@ ";
    heading += "in ";
    heading += run.program_name;
    heading += " ";
    heading += run.kit_version;
    expand_macros(heading);
    return heading;
}

void record_error(const Text<255>& heading, const Text<255>& message) {
    // The file layer's current name is kept: an error that follows names its own file, not
    // the error log.
    if (fatal.report) report_instead(message);
    const PathText current = file_layer.current_file_name;
    write_error_log(heading, message);
    write_standard_error(heading, message);
    name_current_file(current.view());
}

void fatal_exit(std::string_view text) {
    end_if_already_fatal();
    fatal.running = true;  // the path ends the program: it is never over again
    run.shutting_down = true;
    Text<255> message(text);
    expand_macros(message);
    if (fatal.report) report_instead(message);
    const Text<255> heading = error_heading();

    open_line_for_notice();
    record_error(heading, message);
    new_line();
    screen_write(heading.str() + "\r\n");
    log_line(message.view(), true);
    screen_write("\r\n");
    if (!output.local_login) put_line("Fatal Error!  Returning to system...");
    com_shutdown();
    trace_close();
    delay_prompt();
    platform::end_program(fatal_exit_code);
}

void fatal_error(std::string_view text) {
    end_if_already_fatal();
    screen_write("\a\a\r\n");
    Text<128> cut(text);
    fatal_exit("Error: " + cut.str());
}

void cant_open_error(std::uint16_t code) {
    set_open_failure_values();
    macros.param_5w = code;
    if (macros.param_3.empty()) fatal_error("[$5W$] Can't open: a file with no name");
    fatal_error(macros.param_4.empty() ? "[$5W$] Can't open: $3$" : "[$5W$] Can't open: $3$ ($4$)");
}

int open_or_fail(std::string_view name, int access, std::uint16_t code) {
    const int handle = dos_open(name, access);
    if (handle == -1) cant_open_error(code);
    return handle;
}

void name_of_handle(int handle) {
    name_current_file(handle);
    macros.param_4 = file_layer.current_file_name;
}

void read_exact(int handle, void* buffer, std::uint32_t count) {
    macros.param_7l = static_cast<std::int32_t>(dos_position());
    const long n = dos_read(handle, buffer, count);
    if (n == static_cast<long>(count)) return;
    name_of_handle(handle);
    macros.param_5w = static_cast<std::uint16_t>(count);
    macros.param_6w = shown_count(n);
    macros.param_3 = n < 0 ? file_layer.last_failure.reason : Text<80>();
    fatal_error(macros.param_3.empty() ? "READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$"
                                       : "READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$ ($3$)");
}

void write_exact(int handle, const void* buffer, std::uint32_t count) {
    dos_write(handle, buffer, count);
    if (!file_layer.write_short) return;
    name_current_file(handle);
    write_failure(file_layer.last_write_count, count);
}

void write_failure(long written, std::uint32_t count) {
    macros.param_4 = file_layer.current_file_name;
    macros.param_5w = shown_count(written);
    macros.param_6w = static_cast<std::uint16_t>(count);
    macros.param_3 = file_layer.last_failure.reason;
    fatal_error(macros.param_3.empty() ? "WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$"
                                       : "WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$ ($3$)");
}

// Records are counted in full width, so a file of more than 65535 records is not taken for
// a short one; the messages show the low 16 bits as before.
std::int64_t fetch_record(std::string_view name, std::uint32_t record, void* buffer,
                          std::uint32_t size, void (*check_length)(std::int64_t)) {
    const int handle = open_or_fail(name, 0, 9999);
    const std::int64_t records = records_in(handle, size);
    const std::int64_t length = file_layer.last_dos_error == 0 ? dos_position() : -1;
    if (check_length) check_length(length);
    if (record > records)
        beyond_eof(handle, record, records, "ATTEMPTED READ BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
    dos_rseek(handle, record, size, 0);
    read_exact(handle, buffer, size);
    dos_close(handle);
    return length;
}

void store_record(std::string_view name, std::uint32_t record, const void* buffer,
                  std::uint32_t size) {
    const int handle = open_or_fail(name, 2, 9998);
    store_record_at(handle, record, buffer, size);
    dos_close(handle);
}

void store_record_at(int handle, std::uint32_t record, const void* buffer, std::uint32_t size) {
    const std::int64_t records = records_in(handle, size);
    if (record > records)
        beyond_eof(handle, record, records, "ATTEMPTED WRITE BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
    dos_rseek(handle, record, size, 0);
    write_exact(handle, buffer, size);
}

// Fifteen seconds for the sysop to read the screen; a local key ends them (it is not read).
// Without a console there is nobody to read it and nothing is waited for.
void delay_prompt() {
    if (!console_watched()) return;
    screen_write("(15 second delay) Press (Enter): \a\a");
    for (int step = 0; step < prompt_steps && !local_key_pressed(); ++step)
        delay_ms(prompt_step_ms);
}

void runtime_error(int code, CodeLocation where) {
    end_if_already_fatal();
    runtime_error_exit(code, file_code(where.file_name()),
                       static_cast<unsigned>(where.line_number() & 0xFFFFu));
}

void runtime_error(int code, const FileFailure& failure, CodeLocation where) {
    end_if_already_fatal();
    runtime_error_exit(code, file_code(where.file_name()),
                       static_cast<unsigned>(where.line_number() & 0xFFFFu), failure);
}

void heap_exhausted() { runtime_error(203); }

}  // namespace zorvane
