// `kairon init`: the door directory's files (game/door_files.h), each made only where none is,
// and the host's door entry with this directory's paths, from one table of hosts.
#include "game/door_setup.h"

#include <string>
#include <vector>

#include "game/door_files.h"
#include "zorvane/platform/device.h"
#include "zorvane/platform/setup_files.h"

namespace kairon {

namespace {

namespace pf = zorvane::platform;

// Group-writable: the BBS's user, in the directory's group, can rewrite the settings file
// and append to the log.
constexpr unsigned directory_mode = 02775;
// The group may write, as in the directory itself, but these files are not meant to be run.
constexpr unsigned file_mode = 0664;
// The execute bits are needed because the host entries start the scripts directly by their path.
constexpr unsigned script_mode = 0775;

// What the entry and script builders know of this installation. init_command fills it once, before
// any text is built, and maximus is set only when that host was chosen.
struct Setup {
    std::string dir;      // absolute
    std::string program;  // the door as the scripts start it
    std::string maximus;  // Maximus's directory, empty: not known
};

// A script of the door directory: its name and whether the door speaks telnet in it.
struct Script {
    const char* name;
    // Handed to run_script_text, where true adds the export of ZORTELNET=on.
    bool telnet;
};

// One row for each host. The names are also compared in door_files and init_command, for the hosts
// that need an extra file or the Maximus directory, so a renamed row must be changed there too.
struct HostSetup {
    const char* name;
    bool reads_back;  // false: HOST.CFG switches the write-back off
    std::vector<Script> scripts;
    // Builds the text shown to the sysop; init_command calls it only after all files were made or
    // kept.
    std::string (*entry)(const Setup&);
};

// Used both for the printed entry and for install-xtrn.ini, so the two cannot differ.
std::string synchronet_section(const Setup& s) {
    return "[prog:KAIRON]\n"
           "name = Kairon\n"
           "cmd = " +
           s.dir +
           "/run.sh %f\n"
           "type = XTRN_DOOR32\n"
           "settings = XTRN_NATIVE | XTRN_MULTIUSER | XTRN_MODUSERDAT\n";
}

std::string synchronet_entry(const Setup& s) {
    return "Synchronet: " + s.dir + "/install-xtrn.ini holds the program's section; from\n" +
           "Synchronet's exec directory run: jsexec install-xtrn " + s.dir + "\n" +
           "(or enter the same in SCFG -> External Programs -> Online Programs):\n\n" +
           synchronet_section(s) +
           "\nSocket I/O as it stands; add | XTRN_IO_INTS for Standard I/O. Leave ZORTELNET off:\n"
           "Synchronet filters telnet itself. The node directory must be writable by the BBS\n"
           "(MODUSER.DAT is written there).\n";
}

// With stdio the script gets only the drop file. The socket form adds a second argument, which
// run.sh exports as COMDEV.
std::string enigma_entry(const Setup& s) {
    return "ENiGMA½: add this entry to a menu (menus/*.hjson) and a key that runs it:\n\n"
           "doorKairon: {\n"
           "    desc: Kairon\n"
           "    module: abracadabra\n"
           "    config: {\n"
           "        name: Kairon\n"
           "        dropFileType: DOOR32\n"
           "        cmd: " +
           s.dir +
           "/run.sh\n"
           "        args: [ \"{dropFilePath}\" ]\n"
           "        io: stdio\n"
           "        encoding: cp437\n"
           "        nodeMax: 4\n"
           "    }\n"
           "}\n\n"
           "For io: socket: args: [ \"{dropFilePath}\", \"tcp:127.0.0.1:{srvPort}\" ]\n";
}

// One object of the "chains" list, without a comma or line break at its end, so the caller decides
// what follows it.
std::string wwiv_chain(const std::string& filename, const char* description, const char* mode) {
    return "    {\n"
           "      \"filename\": \"" +
           filename +
           "\",\n"
           "      \"description\": \"" +
           description +
           "\",\n"
           "      \"exec_mode\": \"" +
           mode +
           "\",\n"
           "      \"dir\": \"temp\",\n"
           "      \"ansi\": true,\n"
           "      \"multi_user\": true,\n"
           "      \"acs\": \"user.sl >= 10\"\n"
           "    }";
}

// The two chains differ in who speaks telnet: the STDIO one runs run.sh, the one with mode "none"
// runs run-telnet.sh and passes the socket as fd:%H. Both scripts must stay in the wwiv row of
// host_setups, or the text would name a file that init does not make.
std::string wwiv_entry(const Setup& s) {
    return "WWIV: data/chains.json (wwivconfig has no chain editor: edit the file by hand, or\n"
           "the chains in the BBS with * at \"Which Chain\"). A whole file with the chain:\n\n"
           "{\n"
           "  \"version\": 1,\n"
           "  \"chains\": [\n" +
           wwiv_chain(s.dir + "/run.sh %E", "Kairon", "STDIO") +
           "\n  ]\n"
           "}\n\n"
           "Add it to the \"chains\" list of a file that has others. For the exec mode \"none\"\n"
           "(the caller's raw socket; telnet is the door's job, in a script of its own):\n\n" +
           wwiv_chain(s.dir + "/run-telnet.sh %E fd:%H", "Kairon", "none") + "\n\nSOCK_PORT: \"" +
           s.dir + "/run.sh %E tcp:127.0.0.1:%Z\"; SOCK_UNIX: \"" + s.dir +
           "/run.sh %E unix:%Z\".\n";
}

// Both commands use the same run.sh, since the door takes either drop file as its $1.
std::string mystic_entry(const Setup& s) {
    return "Mystic: a menu command (Menu Editor -> Commands):\n\n"
           "  Command: D3 (exec door, DOOR32.SYS)\n"
           "  Data:    " +
           s.dir +
           "/run.sh %Pdoor32.sys\n\n"
           "Or DG with " +
           s.dir + "/run.sh %Pdoor.sys\n";
}

// Empty when no Maximus directory is known, which also keeps lastus_file out of HOST.CFG.
std::string maximus_lastus(const Setup& s) {
    if (s.maximus.empty()) return {};
    // A node directory directly below comes first, then run/node; if neither exists, /node is
    // assumed. With only /opt/maximus/run/node present, the result is
    // /opt/maximus/run/node/{task}/lastus.bbs. The {task} part stays as written, because one
    // HOST.CFG serves all nodes.
    const std::string node = pf::is_directory(s.maximus + "/node")       ? "/node"
                             : pf::is_directory(s.maximus + "/run/node") ? "/run/node"
                                                                         : "/node";
    return s.maximus + node + "/{task}/lastus.bbs";
}

std::string maximus_entry(const Setup& s) {
    std::string text =
        "Maximus: an option in a menu (config/menus/main.toml). The hotkey is the first letter\n"
        "of the description (W here; the key field is not read; keep away from K, which after\n"
        "an Enter acts as cursor-left):\n\n"
        "[[option]]\n"
        "command = \"xtern_run\"\n"
        "arguments = \"" +
        s.dir +
        "/run.sh %#/door32.sys\"\n"
        "description = \"Wager minutes: Kairon\"\n"
        "modifiers = [\"Reread\"]\n\n"
        "For xtern_door32 (the session socket; telnet is the door's job, in a script of its own):\n"
        "command = \"xtern_door32\"\n"
        "arguments = \"" +
        s.dir +
        "/run-door32.sh %#/door32.sys fd:%P\"\n\n"
        "Reread takes the minutes won or lost back from the caller's lastus.bbs, which HOST.CFG\n";
    // Tests the same field as maximus_lastus, so the text names a path exactly when HOST.CFG holds
    // that line.
    text += s.maximus.empty()
                ? "should name: no Maximus directory was found; run init again with\n"
                  "--maximus-dir PATH, or set lastus_file = PATH/node/{task}/lastus.bbs there.\n"
                : "names: lastus_file = " + maximus_lastus(s) + "\n";
    return text;
}

// Points to talisman.sh rather than run.sh: this host passes a node number, which has to become a
// drop file directory first.
std::string talisman_entry(const Setup& s) {
    return "Talisman: a menu item (menus/*.toml); talisman.sh gets the node number and names\n"
           "the node's drop files: set TEMP_PATH in it to Talisman's temp path.\n\n"
           "[[menuitem]]\n"
           "command = \"RUNDOOR\"\n"
           "hotkey = \"K\"\n"
           "data = \"" +
           s.dir + "/talisman.sh\"\n";
}

// The host's directory is saved in SYSTEM_DIR before the cd, because pwd would name the door's
// directory afterwards. The door is started directly here, without run.sh, and gets that directory
// in place of a drop file.
std::string pcboard_entry(const Setup& s) {
    return "PCBoard way: the door's $DOOR.BAT, run by the host in the node's system directory\n"
           "(which holds PCBOARD.SYS and PCBOARD.DAT):\n\n"
           "#!/bin/sh\n"
           "SYSTEM_DIR=\"$(pwd)\"\n"
           "cd " +
           shell_quoted(s.dir) +
           " || exit 99\n"
           "exec " +
           shell_quoted(s.program) + " KAIRON.CFG \"$SYSTEM_DIR\"\n";
}

// The script names in a row must match those its entry function prints. reads_back goes into
// HOST.CFG as write_back.
const HostSetup host_setups[] = {
    {"synchronet", true, {{"run.sh", false}}, synchronet_entry},
    {"enigma", false, {{"run.sh", false}}, enigma_entry},
    {"wwiv", false, {{"run.sh", false}, {"run-telnet.sh", true}}, wwiv_entry},
    {"mystic", false, {{"run.sh", false}}, mystic_entry},
    {"maximus", true, {{"run.sh", false}, {"run-door32.sh", true}}, maximus_entry},
    {"talisman", false, {{"run.sh", false}}, talisman_entry},
    {"pcboard", true, {{"run.sh", false}}, pcboard_entry},
};

// The name must match by case: "maximus" is found, "Maximus" is not. Null means unknown, and
// read_options turns that into its error text.
const HostSetup* find_host(std::string_view name) {
    for (const HostSetup& h : host_setups)
        if (name == h.name) return &h;
    return nullptr;
}

// For node 3 the script passes TEMP_PATH/3 to run.sh, which takes a directory as well as a file.
// The sysop has to fill in TEMP_PATH; a later init keeps the edited file, since existing files are
// not rewritten.
std::string talisman_script(const Setup& s) {
    return "#!/bin/sh\n"
           "# Talisman gives the node number as $1; its drop files are in TEMP_PATH/<node>/.\n"
           "TEMP_PATH=/path/to/talisman/temp\n"
           "exec " +
           shell_quoted(s.dir + "/run.sh") + " \"$TEMP_PATH/$1\"\n";
}

// A common place a Maximus lives, if there is one.
std::string find_maximus() {
    // The order is the preference: the first place that is a directory wins, and the one under
    // HOME comes last.
    std::vector<std::string> places = {"/opt/maximus", "/usr/local/maximus"};
    const std::string home = pf::env_value("HOME");
    // An empty HOME would otherwise turn into a search for /maximus at the root.
    if (!home.empty()) places.push_back(home + "/maximus");
    for (const std::string& p : places)
        if (pf::is_directory(p)) return p;
    return {};
}

// A file still to be written: its name within the door directory, its whole content and its
// permissions.
struct DoorFile {
    std::string name;
    std::string bytes;
    unsigned mode;
};

// Builds the contents of all files before the first is written. The order of the list is the order
// in which init_command creates and reports them.
std::vector<DoorFile> door_files(const HostSetup& host, const Setup& s) {
    HostCfgSettings cfg;
    cfg.write_back = host.reads_back;
    if (std::string_view(host.name) == "maximus") cfg.lastus_file = maximus_lastus(s);
    std::vector<DoorFile> files = {
        {"KAIRON.CFG", default_settings_text(), file_mode},
        {"MAIN.M", crlf_text(menu_display_lines()), file_mode},
        {"MAIN.MG", crlf_text(graphics_menu_display_lines()), file_mode},
        {"HOST.CFG", host_cfg_text(cfg), file_mode},
    };
    // Scripts of one host differ only in name and telnet choice; directory and program are the
    // same.
    for (const Script& script : host.scripts)
        files.push_back(
            {script.name, run_script_text(s.dir, s.program, script.telnet), script_mode});
    if (std::string_view(host.name) == "talisman")
        files.push_back({"talisman.sh", talisman_script(s), script_mode});
    if (std::string_view(host.name) == "synchronet")
        files.push_back({"install-xtrn.ini", synchronet_section(s), file_mode});
    return files;
}

struct InitOptions {
    std::string dir;
    // Without --host the PCBoard form is set up.
    std::string host = "pcboard";
    std::string maximus;
};

// The options, or the reason they are wrong.
std::string read_options(const CommandLine& line, InitOptions& o) {
    // A repeated option replaces the earlier value, but a second directory is an error. The
    // offsets 7 and 14 below are the lengths of "--host=" and "--maximus-dir=".
    for (std::size_t i = 0; i < line.args.size(); ++i) {
        const std::string_view a = line.args[i];
        // An option at the very end has no value, so it falls through to the error branch.
        // Otherwise the next word is taken as the value even if it begins with a dash.
        const bool has_value = i + 1 < line.args.size();
        if (a == "--host" && has_value)
            o.host = line.args[++i];
        else if (a.starts_with("--host="))
            o.host = a.substr(7);
        else if (a == "--maximus-dir" && has_value)
            o.maximus = line.args[++i];
        else if (a.starts_with("--maximus-dir="))
            o.maximus = a.substr(14);
        else if (!a.starts_with("-") && o.dir.empty())
            o.dir = a;
        else
            return "unknown or incomplete option: " + std::string(a);
    }
    if (o.dir.empty()) return "no directory named";
    // Checked after the loop, so the default host and a given one pass the same test.
    if (!find_host(o.host)) return "unknown host: " + o.host;
    return {};
}

}  // namespace

// Returns 2 for wrong options, 1 when the directory or a file could not be made, and 0 otherwise.
// Options are checked before anything is created.
int init_command(const CommandLine& line) {
    InitOptions o;
    if (const std::string wrong = read_options(line, o); !wrong.empty())
        return subcommand_usage_error(line, "init", wrong);
    // Cannot be null: read_options has already refused names that find_host does not know.
    const HostSetup& host = *find_host(o.host);
    Setup s;
    // The path goes into scripts and host entries that are run from other directories, so a
    // relative one would not do.
    s.dir = pf::absolute_path(o.dir);
    s.program = pf::own_program_path(std::string(line.program));
    // A directory given by the sysop is used without a search; for other hosts the option has no
    // effect.
    if (o.host == "maximus")
        s.maximus = o.maximus.empty() ? find_maximus() : pf::absolute_path(o.maximus);

    std::string reason;
    if (!pf::make_directories(s.dir, directory_mode, &reason)) {
        print("kairon init: cannot make " + s.dir + " (" + reason + ")\n");
        return 1;
    }
    // One failure does not end the loop, so a single run reports each file that could not be made.
    // A kept file is no failure, which lets init be run again on a finished directory.
    bool failed = false;
    for (const DoorFile& f : door_files(host, s)) {
        const std::string path = s.dir + "/" + f.name;
        switch (pf::create_new_file(path, f.bytes, f.mode, &reason)) {
            case pf::NewFile::made: print("made " + path + "\n"); break;
            case pf::NewFile::kept:
                print("kept " + path + " (there already; not changed)\n");
                break;
            case pf::NewFile::failed:
                print("FAILED " + path + ": " + reason + "\n");
                failed = true;
                break;
        }
    }
    // Stops before the host entry is shown, as it could point to a script that is not there. Files
    // already made stay and are kept by the next run.
    if (failed) return 1;
    const std::string owner = pf::owner_name(s.dir);
    print("\n" + s.dir + " belongs to " + owner +
          " and is writable by its group: the BBS must run the door\n"
          "as a user that can write there (for example: chown -R BBSUSER " +
          s.dir + ").\n\n");
    print(host.entry(s));
    print(
        "\nBefore the first caller, check the set-up against a drop file the host wrote:\n"
        "  cd " +
        s.dir + " && " + s.program + " check KAIRON.CFG /path/to/DOOR32.SYS\n");
    return 0;
}

}  // namespace kairon
