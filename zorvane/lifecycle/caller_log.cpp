// Placeholder: replaced when this module is built.
#include "zorvane/lifecycle/caller_log.h"

#include "zorvane/platform/device.h"

namespace zorvane {

CallerLogState caller_log;

void log_line([[maybe_unused]] std::string_view text, [[maybe_unused]] bool show) {}
void log_raw([[maybe_unused]] std::string_view text) {}
void print_text([[maybe_unused]] std::string_view text) {}
void write_exit_lines([[maybe_unused]] std::uint16_t minutes_used) {}
void logoff_processing() {}

}  // namespace zorvane
