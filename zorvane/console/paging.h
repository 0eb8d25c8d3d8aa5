// Paging and More prompts, questions, the Enter pause and the command-line reader.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane {

struct PagingState {
    bool more_flag_choice = false;  // the More prompt offers its Flag choice
    // The logoff screen is being shown: it runs to its end, whatever its macros do to the
    // count, while the caller is there.
    bool logoff_screen = false;
};
extern PagingState paging;

// Special values of `line_count` (output.h).
inline constexpr std::int16_t stopped_count = 1000;  // the caller answered "N" to More
inline constexpr std::int16_t cut_count = 2000;      // output cut short (Ctrl-K, redisplay)
// Above it the line editor's prompt may have been cut away with the output: it is shown again.
inline constexpr std::int16_t prompt_lost_above = 3000;
inline constexpr std::int16_t flushed_above = 8000;     // above it: flush_output ran
inline constexpr std::int16_t flushed_count = 9000;     // flush_output: "^K" comes next
inline constexpr std::int16_t non_stop_count = -30000;  // "NS": no More prompts
inline constexpr std::int16_t logoff_count = -10000;    // the closing display at logoff

// The count after one more line end. Counting stays inside the state the count is in: a long
// display with paging off never turns into "stopped" or "cut" by itself.
std::int16_t count_line(std::int16_t count);
// A cleared screen starts a new page; the stopped, cut and non-stop states stay as they are.
void start_new_page();

// Between lines of a long output: true when the output should stop (the caller answered "N"
// to "More:", the call is ending, the time is up); asks "More:" when the page is full.
bool more_check();
// Line ends that can follow a more_check that let the output go on before the next one could
// ask "More:" (a large number when no prompt can come).
int lines_before_more();
// Shows "question choices" (macros expanded) and reads the caller's answer into
// keys.stacked_input, upper-cased; take its words with next_word (key_input.h).
void ask(std::string_view question, std::string_view choices);
// "Press (Enter) to continue:" after a line end; clears what the caller had stacked.
void press_enter();
// press_enter, unless the caller is an expert or the page holds at most one line.
void pause_if_paging();
// Reads a command line into keys.stacked_input, upper-cased, with a trailing " NS" taken as
// "no More prompts"; erase_count > 0 erases the prompt's line afterwards, else a line end.
void read_command_line(int erase_count);

}  // namespace zorvane
