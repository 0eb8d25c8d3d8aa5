// kairon CONFIG_FILE SYSTEM_DIR [LOCAL]
// kairon report [--days N] [--csv] CONFIG_FILE
#include <string_view>

#include "game/main_flow.h"
#include "game/report.h"
#include "zorvane/lifecycle/startup.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "report") return kairon::run_report(argc, argv);
    zorvane::module_initialisation(argc, argv);
    kairon::main_flow();
}
