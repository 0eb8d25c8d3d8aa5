// The output path: put_raw and its four sinks (caller's line, trace file, printer, local
// screen), line ends and line counting, and the colour tables.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "zorvane/files/file_layer.h"
#include "zorvane/util/text.h"

namespace zorvane {

struct OutputState {
    bool graphics_mode = false;  // the caller takes ANSI colours: colour macros send them
    bool local_login = true;
    bool printer_on = false;
    bool trace_on = false;  // the trace file (trace.h) is open
    TextFile trace_file;
    Text<255> current_line;
    std::int16_t line_count = 0;
    Text<30> current_colour;
    Text<255> local_type_ahead;
    // named colour table; entry 0 is replaced by the board's default colour at start-up
    std::array<Text<12>, 9> named_colours = {"0",    "1;31", "1;32", "1;33", "1;34",
                                             "1;35", "1;36", "1;37", "0"};
    // The next put_raw is followed at once by a line end: its bytes wait in the transmit
    // queue and leave together with the line end.
    bool line_end_follows = false;
};
extern OutputState output;

inline constexpr std::array<std::string_view, 16> foreground_fragments = {
    ";30",   ";34",   ";32",   ";36",   ";31",   ";35",   ";33",   "",
    ";1;30", ";1;34", ";1;32", ";1;36", ";1;31", ";1;35", ";1;33", ";1"};
inline constexpr std::array<std::string_view, 16> background_fragments = {
    "",   ";44",   ";42",   ";46",   ";41",   ";45",   ";43",   ";47",
    ";5", ";5;44", ";5;42", ";5;46", ";5;41", ";5;45", ";5;43", ";5;47"};

// --- what a program on the door writes ----------------------------------------------------
// Two families: put_* send the text as it is; show_* first expand its macros (macros.h: "$RED$",
// "@TIMELEFT@", "$3$" ...) and then send the result. Every one goes to every sink at once: the
// caller's line (not in a LOCAL run), the trace file and printer copy when they are on, and the
// local screen when the sysop's display is on. A text is cut to 240 characters. Each line end
// counts towards the caller's page (output.line_count), which more_check (paging.h) asks
// "More:" about. Any of them may run a sysop key on the way; new_line notices a lost carrier
// (run.logoff_pending is then set: the program should stop asking and return).

// The text as it is, to every sink: the one place all output passes through.
void put_raw(std::string_view text);
void put_char(char c);
// Whole lines can go out as one block (put_whole_lines): no trace file or printer takes a copy.
bool whole_lines_possible();
// `count` whole lines of shown bytes and complete colour sequences, each ending in CR LF (a
// display file's), to every sink at once: what put_raw of each line and new_line after it do,
// with the local keyboard and the carrier looked at once for the block. Returns the bytes that
// went: fewer when a slow line made the block wait its share (it ends with a whole line then),
// or when the output was cut, time ran out or the caller went.
std::size_t put_whole_lines(std::string_view text, int count);
// CR LF: waits until the line has taken most of what is queued, checks the carrier, and counts
// the line for the More prompt.
void new_line();
// The text as it is (put_text), and then a line end (put_line); no macros.
void put_text(std::string_view text);
void put_line(std::string_view text);
// The text with its macros expanded (show_text), and then a line end (show_line). For texts
// of the program; a text the caller typed goes through put_* or a "$3$" parameter
// (macros.h), so that a "$" or "@" in it is never taken for a macro.
void show_text(std::string_view text);
void show_line(std::string_view text);
// The bell (left out of the local screen when the sysop's alarm is off).
void ring_bell();
void put_spaces(int count);
void put_space();
// Blanks out the current line (ESC [K with graphics, else blanks over its columns and `extra`
// more) and returns to its start in the default colour.
void erase_line(int extra);
// Clears the caller's screen and homes the cursor, the same on ANSI.SYS and VT terminals.
inline constexpr std::string_view clear_screen_sequence = "\x1b[2J\x1b[H";
void clear_screen();
void clear_to_eol();
Text<30> ansi_colour(std::string_view parameters);
Text<20> named_colour(int index);
void send_default_colour();
Text<30> attribute_colour(std::string_view code);
// The Ctrl-K flush's effect on output state (queues are the serial driver's).
void flush_output_state();

}  // namespace zorvane
