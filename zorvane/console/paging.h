// Paging and More prompts, questions, the Enter pause and the command-line reader.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane {

struct PagingState {
    bool more_flag_choice = false;  // the More prompt offers its Flag choice
};
extern PagingState paging;

// Special values of `line_count` (output.h).
inline constexpr std::int16_t stopped_count = 1000;   // the caller answered "N" to More
inline constexpr std::int16_t cut_count = 2000;       // output cut short (Ctrl-K, redisplay)
inline constexpr std::int16_t flushed_count = 9000;   // flush_output: "^K" comes next
inline constexpr std::int16_t non_stop_count = -30000;  // "NS": no More prompts
inline constexpr std::int16_t logoff_count = -10000;    // the closing display at logoff

bool more_check();
void ask(std::string_view question, std::string_view choices);
void press_enter();
void pause_if_paging();
void read_command_line(int erase_count);

}  // namespace zorvane
