// kairon CONFIG_FILE SYSTEM_DIR|DROP_FILE [LOCAL]: the door; kairon --help, --version and the
// subcommands: the program's own forms (game/commands.h).
#include "game/commands.h"
#include "game/main_flow.h"
#include "zorvane/lifecycle/startup.h"

int main(int argc, char** argv) {
    if (const std::optional<int> code = kairon::run_program_form(argc, argv)) return *code;
    zorvane::module_initialisation(argc, argv);
    kairon::main_flow();
}
