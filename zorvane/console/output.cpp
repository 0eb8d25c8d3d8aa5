// Placeholder: replaced when this module is built.
#include "zorvane/console/output.h"

#include "zorvane/platform/device.h"

namespace zorvane {

OutputState output;

void put_raw([[maybe_unused]] std::string_view text) {}
void put_char([[maybe_unused]] char c) {}
void new_line() {}
void put_text([[maybe_unused]] std::string_view text) {}
void put_line([[maybe_unused]] std::string_view text) {}
void show_text([[maybe_unused]] std::string_view text) {}
void show_line([[maybe_unused]] std::string_view text) {}
void ring_bell() {}
void put_spaces([[maybe_unused]] int count) {}
void put_space() {}
void erase_line([[maybe_unused]] int extra) {}
void clear_screen() {}
void clear_to_eol() {}
Text<30> ansi_colour([[maybe_unused]] std::string_view parameters) { return {}; }
Text<20> named_colour([[maybe_unused]] int index) { return {}; }
void send_default_colour() {}
Text<30> attribute_colour([[maybe_unused]] std::string_view code) { return {}; }
void flush_output_state() {}

}  // namespace zorvane
