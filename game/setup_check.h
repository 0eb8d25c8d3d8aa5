// `kairon check CONFIG_FILE DROP_FILE|SYSTEM_DIR`: the door's start-up without a caller and
// without writing anything, one line per item.
#pragma once

#include "game/commands.h"

namespace kairon {

int check_command(const CommandLine& line);

}  // namespace kairon
