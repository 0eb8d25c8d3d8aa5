// Placeholder: replaced when this module is built.
#include "zorvane/console/key_input.h"

#include "zorvane/platform/device.h"

namespace zorvane {

KeyInputState keys;

std::uint8_t get_key() { return {}; }
void line_input([[maybe_unused]] Text<255>& line, [[maybe_unused]] int maximum, [[maybe_unused]] bool echo) {}
void get_line([[maybe_unused]] Text<255>& line, [[maybe_unused]] int maximum) {}
void get_command() {}
void next_word() {}
Text<128> split_word([[maybe_unused]] Text<255>& text) { return {}; }
void unget_word() {}
void force_redisplay() {}
void show_prompt([[maybe_unused]] std::string_view question, [[maybe_unused]] std::string_view choices) {}
void set_function([[maybe_unused]] char letter) {}
bool function_allowed([[maybe_unused]] char letter) { return {}; }
bool check_function([[maybe_unused]] char letter) { return {}; }

}  // namespace zorvane
