// The game's main flow and its one-key command menu.
#pragma once

namespace kairon {

// The program's entry after module initialisation. Never returns.
[[noreturn]] void main_flow();
void show_banner();
void show_minutes_notice();
void command_menu();

}  // namespace kairon
