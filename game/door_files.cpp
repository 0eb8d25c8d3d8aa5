// The door directory's files, made from the game's own knowledge.
#include "game/door_files.h"

#include "game/settings.h"

namespace kairon {

namespace {

// Builds the text of a door directory's files in memory; nothing here touches the disk. The menus
// come from two fixed line lists, the settings file from the game's defaults, and HOST.CFG from a
// table of keys plus the few values that differ for a host. The start script is put together from
// the door's directory, program and telnet choice, with paths passed through shell_quoted. Menus
// and settings get CR LF line ends, HOST.CFG and the script plain LF.
const std::vector<std::string> menu_lines = {
    "",
    "              Kairon - wager your minutes",
    "",
    "   (1) 3 Number Guess          (2) 9 Number Guess",
    "   (3) High/Low                (4) Lotto",
    "   (P) Page the Sysop          (T) Top players",
    "   (Q) Quit to the board       (G) Goodbye (log off)",
    "",
};

// Each @X code takes four characters here but no column on the screen, so the visible text lines
// up with menu_lines. A change to one menu needs the same change in the other.
const std::vector<std::string> graphics_menu_lines = {
    "",
    "@X0F              Kairon @X0E- wager your minutes@X07",
    "",
    "   @X0B(1)@X07 3 Number Guess          @X0B(2)@X07 9 Number Guess",
    "   @X0B(3)@X07 High/Low                @X0B(4)@X07 Lotto",
    "   @X0B(P)@X07 Page the Sysop          @X0B(T)@X07 Top players",
    "   @X0B(Q)@X07 Quit to the board       @X0C(G)@X07 Goodbye (log off)",
    "",
};

// One key of HOST.CFG: its line as a commented example, and what it means.
struct HostCfgKey {
    const char* example;
    // Only the first line gets its "# " from host_cfg_text; after a line break the text must carry
    // its own, or the rest would be read as a setting.
    const char* meaning;
};

constexpr HostCfgKey host_cfg_keys[] = {
    {"board_name = My BBS",
     "the board's name (@BOARDNAME@); default: the board's name where the drop file gives\n"
     "# one (DORINFO1.DEF line 1, DOOR32.SYS line 4 under ENiGMA and Maximus), else BBS"},
    {"sysop_name = Sysop", "the sysop's name ($SYSOP$); default: DOOR.SYS line 35, else Sysop"},
    {"caller_log = CALLER.LOG",
     "the door's log, one for all nodes (its lines name the node and the caller); none: no log"},
    {"multi_node = yes", "yes: the node number goes into log lines and DEBUG<node>.OUT"},
    {"keyboard_timeout = 10", "minutes without a key before the door ends the call (0: never)"},
    {"default_colour = 0;37", "the default colour, as ANSI colour parameters"},
    {"logoff_display = LOGOFF", "a display file shown when the door logs the caller off"},
    {"security_list = FSEC", "the file-security list (as PCBOARD.DAT line 33)"},
    {"node_status = NODES", "the node status file (as PCBOARD.DAT line 41)"},
    {"allow_all_chars = no", "yes: every typed character passes (needed for accented letters)"},
    {"event = 04:00", "a daily event at HH:MM that shortens the calls before it"},
    {"event_margin = 5", "minutes before the event that a call must end"},
    {"write_back = yes",
     "yes|no, default yes; no: the door writes nothing back to the host and skips the start-up\n"
     "# check of the files it would write (for hosts that read nothing back)"},
    {"lastus_file = /bbs/node/{task}/lastus.bbs",
     "the host's caller record to hand the minutes back to (Maximus's lastus.bbs); {task}: the\n"
     "# node as two lower-case hex digits, {node}: the node as a decimal number"},
};

}  // namespace

// Single quotes keep the shell from expanding anything inside. A quote in the text closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives '',
// still one word.
std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

const std::vector<std::string>& menu_display_lines() { return menu_lines; }
const std::vector<std::string>& graphics_menu_display_lines() { return graphics_menu_lines; }

// The last line is ended too, an empty line gives a bare CR LF, and an empty list gives an empty
// text.
std::string crlf_text(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

std::string default_settings_text() {
    return crlf_text(settings_file_lines(default_game_settings()));
}

std::string host_cfg_text(const HostCfgSettings& settings) {
    std::string out =
        "# HOST.CFG: the board's defaults for the door when a host starts it with a drop file\n"
        "# (what PCBOARD.DAT gives in the PCBoard way). One \"name = value\" a line; \"#\" or "
        "\";\"\n"
        "# starts a comment; paths are relative to this directory. Each key below is shown\n"
        "# with its default (or an example), commented out: remove the \"#\" to change it.\n";
    for (const HostCfgKey& k : host_cfg_keys) {
        // No space follows the second "#", so removing that one character leaves a plain line such
        // as "sysop_name = Sysop".
        out += "\n# " + std::string(k.meaning) + "\n#" + k.example + "\n";
    }
    // The heading appears only if a line follows it. A true write_back needs none, as yes is the
    // default.
    if (!settings.write_back || !settings.lastus_file.empty()) out += "\n# This host:\n";
    if (!settings.write_back) out += "write_back = no\n";
    if (!settings.lastus_file.empty()) out += "lastus_file = " + settings.lastus_file + "\n";
    return out;
}

std::string run_script_text(std::string_view door_dir, std::string_view door_program, bool telnet) {
    std::string out =
        "#!/bin/sh\n"
        "# Starts the door for one caller. $1: the drop file (or its directory); $2, if given:\n"
        "# the caller's line (a COMDEV value such as fd:5 or tcp:127.0.0.1:PORT).\n"
        "# The door finds its display files in its directory, and writes its log there.\n";
    // Without the exit, a failed cd would start the door in the wrong directory. $1 is passed on
    // as it stands, so a relative path is looked up from door_dir.
    out += "cd " + shell_quoted(door_dir) + " || exit 99\n";
    // With no $2 the test fails, the script goes on, and a COMDEV already in the environment stays
    // as it was.
    out += "[ -n \"$2\" ] && export COMDEV=\"$2\"\n";
    if (telnet)
        out +=
            "# The host hands over the caller's raw socket: telnet is the door's job.\nexport "
            "ZORTELNET=on\n";
    // The ":-" form keeps a value the host has set; "none" stands in only when ZORCONSOLE is unset
    // or empty.
    out +=
        "# The door's terminal is the host's, not the sysop's: no local console.\n"
        "export ZORCONSOLE=\"${ZORCONSOLE:-none}\"\n"
        "# exec: the door takes the script's place, so the host's signals reach it.\n";
    // KAIRON.CFG is found through the cd above. Because of exec, the door's exit code is also the
    // script's.
    out += "exec " + shell_quoted(door_program) + " KAIRON.CFG \"$1\"\n";
    return out;
}

}  // namespace kairon
