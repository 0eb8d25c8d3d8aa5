// Placeholder: replaced when this module is built.
#include "zorvane/sysop/chat.h"

#include "zorvane/platform/device.h"

namespace zorvane {

ChatState chat;

void sysop_chat() {}
void show_node_status() {}
void check_node_chat() {}

}  // namespace zorvane
