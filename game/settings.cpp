// Placeholder: replaced when this module is built.
#include "game/settings.h"

#include "zorvane/platform/device.h"

namespace kairon {

GameSettings game_settings;

void read_game_settings() {}
void write_game_settings() {}

}  // namespace kairon
