// kairon CONFIG_FILE SYSTEM_DIR [LOCAL]
#include "game/main_flow.h"
#include "zorvane/lifecycle/startup.h"

int main(int argc, char** argv) {
    zorvane::module_initialisation(argc, argv);
    kairon::main_flow();
}
