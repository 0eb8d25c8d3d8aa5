#include "game/door_setup.h"
namespace kairon {
int init_command(const CommandLine& line) {
    return subcommand_usage_error(line, "init", "not built");
}
}  // namespace kairon
