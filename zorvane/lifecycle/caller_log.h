// The caller log, the printer copy of log lines, and the door's own logoff.
#pragma once

#include <cstdint>
#include <string_view>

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
void logoff_processing();

}  // namespace zorvane
