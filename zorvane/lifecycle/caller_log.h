// The caller log and the printer copy of log lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvane/files/copy_file.h"

namespace zorvane {

struct CallerLogState {
    bool event_ran = false;
};
extern CallerLogState caller_log;

inline constexpr std::string_view separator_line =
    "**************************************************************";

// Caller-chosen values (names, city, ...) inserted by macros are not expanded again.
void log_line(std::string_view text, bool show);
void log_raw(std::string_view text);
void print_text(std::string_view text);
void write_exit_lines(std::uint16_t minutes_used);
// Says in the caller log (and to the caller) why a copy failed; nothing for one that did not
// start or completed.
void report_copy_failure(CopyResult result, std::string_view target);

}  // namespace zorvane
