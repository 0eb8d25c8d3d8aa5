#include "game/setup_check.h"
namespace kairon {
int check_command(const CommandLine& line) {
    return subcommand_usage_error(line, "check", "not built");
}
}  // namespace kairon
