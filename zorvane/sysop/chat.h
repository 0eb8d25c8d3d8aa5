// Chat, operator page and node status.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane {

struct ChatState {
    bool sysop_chat_active = false;
    bool node_chat_watch = true;       // requests to this node are still looked for
    std::int32_t last_node_check = 0;  // seconds since midnight of the last look
};
extern ChatState chat;

void page_operator();
void sysop_chat();
void show_node_status();
void check_node_chat();
// The status word of a node status record's first character.
std::string_view node_status_word(char status);

}  // namespace zorvane
