// Chat, operator page and node status.
#pragma once

namespace zorvane {

struct ChatState {
    bool sysop_chat_active = false;
};
extern ChatState chat;

void page_operator();
void sysop_chat();
void show_node_status();
void check_node_chat();

}  // namespace zorvane
