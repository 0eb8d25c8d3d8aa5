// `kairon init DIR [--host HOST]`: a door directory ready to run, and the host's door entry.
#pragma once

#include "game/commands.h"

namespace kairon {

int init_command(const CommandLine& line);

}  // namespace kairon
