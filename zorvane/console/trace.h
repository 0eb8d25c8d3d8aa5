// The trace file: a copy of everything the caller gets, for the sysop (ZORDEBUG at start-up,
// Alt-F at any time). One rule for every failure: the sysop is told once, on the local screen
// and in the error log, and the call goes on without the trace.
#pragma once

#include <string_view>

namespace zorvane {

// Opens the trace file for appending: host.trace_file_name, else the board's trace name
// (CAPFILE, else DEBUG<node>.OUT). False when it cannot be opened; the trace stays off.
bool trace_open();
// Copies text to the trace file while it is on.
void trace_write(std::string_view text);
// A line of its own in the trace file (CR LF after it) while it is on.
void trace_write_line(std::string_view line);
// Closes the trace file when it is open.
void trace_close();

}  // namespace zorvane
