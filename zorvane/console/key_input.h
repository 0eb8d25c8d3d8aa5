// Key input: the key wait (the door's heartbeat), the line editor and stacked input.
//
// Stacked input and words: a program asks with get_command (or ask, paging.h), which reads one
// whole line into keys.stacked_input, upper-cased. next_word then takes its first word into
// keys.current_word (and its number, or 0, into keys.current_word_value) and removes it from
// the stack. Words end at a blank, ";" or ","; a ";" or "," after blanks belongs to the word
// before it, so "7 ;X" gives "7" then "X", and two delimiters in a row give an empty word. A
// caller who types ahead ("1 3" at the menu) so answers the next question before it is asked: a
// program asks only when keys.stacked_input is empty, and takes the next word otherwise.
// unget_word puts the current word back in front of the stack.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvane/comm/com_driver.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/util/text.h"

namespace zorvane {

// abort_key and ctrl_k: com_driver.h.
inline constexpr std::uint8_t no_key = 255;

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

// The next key of the caller, the local keyboard or the sysop's input file (Alt-I): waits, running
// the once-a-second checks (status line, keyboard time-out, time limit, carrier) and any sysop key.
// abort_key when the call is ending.
std::uint8_t get_key();
// The line editor: edits `line` (at most `maximum` characters) on the current line after its
// prompt, echoing the keys (a dot for each when not `echo`), until Enter. "\xE3" (abort_key) when
// the call ended during it.
void line_input(Text<255>& line, int maximum, bool echo);
// line_input of an empty line, echoed.
void get_line(Text<255>& line, int maximum);
// Reads the command line into keys.stacked_input (read_command_line, paging.h).
void get_command();
// Takes the first word of keys.stacked_input into keys.current_word and current_word_value.
void next_word();
// Takes the first word of `text` (the rules above) and returns it.
Text<128> split_word(Text<255>& text);
// Puts keys.current_word back in front of keys.stacked_input.
void unget_word();
// The line editor shows its prompt again at its next key.
void force_redisplay();
// "$YELLOW$question $GREEN$choices", macros expanded.
void show_prompt(std::string_view question, std::string_view choices);
// The function letter (0 .. "[") shown on the status line, and its security check: a caller
// below the letter's level is refused, logged, and loses what he had stacked.
void set_function(char letter);
bool function_allowed(char letter);
bool check_function(char letter);
// A key as a message shows it: a control key in printable form ("^A", "Enter"), any other
// key as itself.
Text<8> key_name(std::uint8_t key);
// Turns a character the caller may not type into 0.
void filter_input_char(std::uint8_t& c);

}  // namespace zorvane
