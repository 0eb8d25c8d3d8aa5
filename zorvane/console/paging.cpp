// Placeholder: replaced when this module is built.
#include "zorvane/console/paging.h"

#include "zorvane/platform/device.h"

namespace zorvane {

PagingState paging;

bool more_check() { return {}; }
void ask([[maybe_unused]] std::string_view question, [[maybe_unused]] std::string_view choices) {}
void press_enter() {}
void pause_if_paging() {}
void read_command_line([[maybe_unused]] int erase_count) {}

}  // namespace zorvane
