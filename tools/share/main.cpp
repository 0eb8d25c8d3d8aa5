// kairon_share OUTDIR: the sample files installed under share/kairon/, made by the game's own
// code as `kairon init` makes them (the script's directory left for the sysop to fill in).
#include <cstdio>
#include <fstream>
#include <string>

#include "game/door_files.h"

namespace {

bool write(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    f.close();
    if (f) return true;
    std::fprintf(stderr, "kairon_share: cannot write %s\n", path.c_str());
    return false;
}

// The script with a note after its first line: `kairon init` fills the directory in.
std::string run_template() {
    std::string text = kairon::run_script_text("/path/to/door", "kairon", false);
    text.insert(text.find('\n') + 1,
                "# A template: `kairon init DIR` writes this script with DIR filled in.\n");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kairon_share OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok =
        write(dir + "/KAIRON.CFG", kairon::default_settings_text()) &&
        write(dir + "/MAIN.M", kairon::crlf_text(kairon::menu_display_lines())) &&
        write(dir + "/MAIN.MG", kairon::crlf_text(kairon::graphics_menu_display_lines())) &&
        write(dir + "/HOST.CFG", kairon::host_cfg_text({})) &&
        write(dir + "/run.sh", run_template());
    return ok ? 0 : 1;
}
