// The files of a door directory as the game makes them: the settings file with the defaults,
// the menu display files, HOST.CFG with every key explained, and the script a host starts.
// `kairon init`, the installed samples and hostsim's boards all take them from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kairon {

// The menu the door shows (Main.M) without and with graphics (MAIN.MG), one text a line.
const std::vector<std::string>& menu_display_lines();
const std::vector<std::string>& graphics_menu_display_lines();

// Lines joined with CR LF after each, as DOS text files have them.
std::string crlf_text(const std::vector<std::string>& lines);

// The settings file with the defaults, as the door writes it back.
std::string default_settings_text();

// What a host needs in HOST.CFG beside the commented defaults.
struct HostCfgSettings {
    bool write_back = true;   // false: the host reads nothing back
    std::string lastus_file;  // the host's caller record, with {task} or {node}; empty: none
};
// HOST.CFG: every key with its default and meaning, as comments; the given settings as lines.
std::string host_cfg_text(const HostCfgSettings& settings);

// A path the shell takes as one word whatever it holds.
std::string shell_quoted(std::string_view text);

// The script a host starts: changes to `door_dir` and runs the door there with the drop file
// ($1) and, if given, the caller's line ($2). `telnet`: the door speaks telnet on the line.
// `door_program`: how the script names the door.
std::string run_script_text(std::string_view door_dir, std::string_view door_program, bool telnet);

}  // namespace kairon
