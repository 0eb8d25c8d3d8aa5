// The trace file's one open, write and close path, and its one failure rule.
#include "zorvane/console/trace.h"

#include <string>

#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/console/output.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/screen/local_screen.h"

namespace zorvane {

namespace {

// The trace stops: the sysop learns which file failed and why, and the call goes on.
void trace_failed(std::string_view what, const FileFailure& failure) {
    output.trace_on = false;
    const PathText name = failure.name.empty() ? output.trace_file.name : failed_file_text(failure);
    std::string message = "Can't " + std::string(what) + " the trace file " + name.str();
    if (!failure.reason.empty()) message += " (" + failure.reason.str() + ")";
    message += ": no trace from here on";
    screen_write("\r\n" + message + "\r\n");
    call_rules.record_error(message);
}

// A write that failed ends the trace; what is left of it is closed without a second report.
void check_written() {
    if (!output.trace_file.write_failed) return;
    const FileFailure failure = output.trace_file.failure;
    text_close(output.trace_file);
    trace_failed("write", failure);
}

}  // namespace

bool trace_open() {
    if (output.trace_on) return true;
    bind_text_file(output.trace_file,
                   host.trace_file_name.empty() ? call_rules.trace_name() : host.trace_file_name);
    output.trace_on = text_open_append_quiet(output.trace_file) == 0;
    if (!output.trace_on) trace_failed("open", file_layer.last_failure);
    return output.trace_on;
}

void trace_write(std::string_view text) {
    if (!output.trace_on) return;
    text_write(output.trace_file, text);
    check_written();
}

void trace_write_line(std::string_view line) {
    if (!output.trace_on) return;
    text_write_line(output.trace_file, line);
    check_written();
}

void trace_close() {
    if (!output.trace_on) return;
    output.trace_on = false;
    if (!text_close(output.trace_file)) trace_failed("write", output.trace_file.failure);
}

}  // namespace zorvane
