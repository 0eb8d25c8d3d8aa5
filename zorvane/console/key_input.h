// Key input: the key wait (the door's heartbeat), the line editor and stacked input.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvane/files/file_layer.h"
#include "zorvane/util/text.h"

namespace zorvane {

inline constexpr std::uint8_t abort_key = 227;
inline constexpr std::uint8_t no_key = 255;
inline constexpr std::uint8_t ctrl_k = 11;

struct FunctionEntry {
    std::int16_t min_security = 0;
    double reals[2] = {1.0, 1.0};
};

struct KeyInputState {
    bool key_from_remote = false;
    Text<255> stacked_input;
    Text<255> current_word;
    std::int16_t current_word_value = 0;
    char function_letter = '0';
    FunctionEntry functions[44];  // letters "0" to "["
    TextFile input_file;          // open while mode != closed
    // While set, the caller's Ctrl-K ends the line being edited, empty, and sets line_flushed
    // (the More prompt: a flush there stops the display, as it does during output).
    bool flush_ends_line = false;
    bool line_flushed = false;
};
extern KeyInputState keys;

std::uint8_t get_key();
void line_input(Text<255>& line, int maximum, bool echo);
void get_line(Text<255>& line, int maximum);
void get_command();
void next_word();
Text<128> split_word(Text<255>& text);
void unget_word();
void force_redisplay();
void show_prompt(std::string_view question, std::string_view choices);
void set_function(char letter);
bool function_allowed(char letter);
bool check_function(char letter);
// A key as a message shows it: a control key in printable form ("^A", "Enter"), any other
// key as itself.
Text<8> key_name(std::uint8_t key);
// Turns a character the caller may not type into 0.
void filter_input_char(std::uint8_t& c);

}  // namespace zorvane
