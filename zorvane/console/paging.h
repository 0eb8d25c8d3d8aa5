// Paging and More prompts, questions, the Enter pause and the command-line reader.
#pragma once

#include <string_view>

namespace zorvane {

struct PagingState {
    bool more_flag_choice = false;  // the More prompt offers its Flag choice
};
extern PagingState paging;

bool more_check();
void ask(std::string_view question, std::string_view choices);
void press_enter();
void pause_if_paging();
void read_command_line(int erase_count);

}  // namespace zorvane
