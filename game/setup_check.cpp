// `kairon check`: the door's own start-up steps, each run in a process of its own with the
// fatal path turned into a report, so that one fault neither ends the check nor writes
// anything ($door.err, a temporary, a changed file). A step that needs an earlier one runs it
// again first; one whose earlier step failed is not run.
#include "game/setup_check.h"

#include <string>

#include "game/settings.h"
#include "game/sysop_settings.h"
#include "zorvane/console/display_file.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/drop_files.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/host_write_back.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/device.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/platform/setup_files.h"
#include "zorvane/util/strings.h"

namespace kairon {

namespace {

namespace pf = zorvane::platform;
using zorvane::host;
using zorvane::host_link;
using zorvane::run;

// Exit codes of a step's process.
constexpr int step_ok = 0;
// The check ends with one printed line per item. check_command runs the items in table order, each
// through run_item in a separate process, and the exit code is all it learns from that process.
// There, run_item first repeats the needed steps, then runs the item's own step and prints its
// "ok" line. A step that meets a fault doesn't return: fatal_error leads to report_fault, which
// prints the FAIL line and ends the process with this code.
constexpr int step_fault = 1;
// A repeated step can end this way though it passed as its own item. No FAIL line is printed in
// that process; check_command sees a code that is neither 0 nor 1 and prints one itself.
constexpr int earlier_fault = 3;  // a step it needs failed in this process (never reported)

// No sysop screen or keyboard: a check never takes over the terminal.
class NoConsole final : public pf::Console {
public:
    // Reading gives no bytes, and writing drops the text but reports success, so that output meant
    // for the sysop's screen doesn't look like a failed write.
    bool present() override { return false; }
    bool absent_for_good() override { return true; }
    int read(std::uint8_t*, int) override { return 0; }
    bool write(const char*, std::size_t) override { return true; }
    int rows() override { return 25; }
    void suspend() override {}
    void resume() override {}
};
NoConsole no_console;

struct Item;
// report_fault is handed only the message. It learns from these two which item is being checked
// and whether a needed step was running. run_item sets both in the item's own process.
const Item* current = nullptr;
bool in_earlier_step = false;

// One item of the check: its name, what it does (its line when it passes), the items it needs
// first, and what to do when it fails.
struct Item {
    const char* name;
    // Returns the text after "ok    name: ". A fault is not reported by the return value but by
    // calling fatal_error.
    std::string (*run)();
    // Name direct needs only, since run_needed follows the chain. The needs must not form a
    // circle, or run_needed would never end.
    int needs[2];  // indexes of items run first, -1: none
    const char* advice;
};

// --- the steps ----------------------------------------------------------------------------

std::string mode_name() {
    if (!host_link.kind) return "the PCBoard way";
    if (host_link.kind->found == zorvane::DropFound::host_pcboard_sys)
        return "a host's PCBOARD.SYS";
    // Only the last part of the path is shown: "/bbs/node1/DOOR32.SYS" gives "DOOR32.SYS". Without
    // a slash, find_last_of gives npos, npos + 1 is 0, and the whole name stays.
    const std::string& f = host_link.drop_file;
    return f.substr(f.find_last_of('/') + 1);
}

std::string settings_step() {
    // Called for NONE too, where it fills in the defaults; a bad value ends the step here.
    read_game_settings();
    if (run.config_file_name == "NONE") return "NONE: the game plays on its defaults";
    // highlow_tries is a real, so it is cut to a whole number for display: 7.0 shows as "7", not
    // "7.000000". With the default values the line ends "driver BIOS, High/Low 7 tries up to 100".
    return std::string(run.config_file_name.view()) + ": read, driver " +
           std::string(zorvane::trimmed_right(game_settings.driver_line.view())) + ", High/Low " +
           std::to_string(static_cast<int>(game_settings.highlow_tries)) + " tries up to " +
           std::to_string(game_settings.highlow_max);
}

// Where the door takes HOST.CFG, KAIRON.INI and the settings file's rewrite from.
std::string door_directory() { return zorvane::door_directory_of(run.config_file_name.view()); }

std::string host_cfg_step() {
    // Set before the file is looked for, because the path is built from it. The caller item needs
    // this step, so its process has the directory and the host defaults in place before
    // load_caller_state runs.
    host_link.door_dir = door_directory();
    const std::string path = host_link.door_dir + "/HOST.CFG";
    // A missing HOST.CFG is no fault: the step passes and the reader isn't called.
    if (pf::path_kind(path) == pf::PathKind::none)
        return path + ": none (the defaults: caller log CALLER.LOG, 10-minute keyboard time-out)";
    zorvane::read_host_defaults();  // the door's own reader: its faults are the door's
    return path + ": read (used only with a drop file)";
}

// KAIRON.INI: the daily limits and the ledger they count against.
std::string sysop_settings_step() {
    const std::string config(run.config_file_name.view());
    SysopSettings s;
    std::string error;
    // Reads into a local copy, so the global sysop_settings stays as it was.
    if (!load_sysop_settings(config, s, error)) zorvane::fatal_error(error);
    const std::string path = door_directory() + "/" + sysop_settings_name;
    std::string text =
        pf::path_kind(path) == pf::PathKind::none
            ? path + ": none (no daily limits)"
            : path + ": read" + (daily_limits_set(s) ? ", daily limits set" : ", no daily limits");
    const std::string ledger = ledger_path(s, config);
    // Empty means ledger = none. Limits can't be set in that case, as parse_sysop_settings refuses
    // the pair, so nothing is passed over by returning here.
    if (ledger.empty()) return text + ", no ledger";
    std::string reason;
    const bool there = pf::path_kind(ledger) == pf::PathKind::file;
    const std::string dir = ledger.substr(0, ledger.find_last_of('/'));
    // An existing ledger must itself be writable. For one not made yet, its directory must take a
    // new file: "/bbs/door/KAIRON.DB" is tested as "/bbs/door".
    if (there ? pf::may_write_file(ledger, &reason) : pf::may_add_file(dir, &reason))
        return text + ", the ledger " + ledger + (there ? "" : " (made at the first game)");
    // Without limits a call plays on unrecorded; with them the games would be refused.
    if (daily_limits_set(s))
        zorvane::fatal_error(ledger + ": cannot be written (" + reason + "); no game could start");
    return text + "; the ledger " + ledger + " cannot be written (" + reason +
           "): plays will not be recorded";
}

std::string caller_step() {
    // Must come first: the lines below only read what it put in host, host_link and run.
    zorvane::load_caller_state();
    std::string text = mode_name();
    if (zorvane::drop_file_mode())
        text += " " + host_link.drop_file;
    else
        text += ", " + std::string(run.pcboard_sys_path.view());
    text += ": caller " + std::string(host.full_name.view());
    if (host_link.caller) text += ", node " + std::to_string(host_link.caller->node);
    // The minutes come from the PCBOARD.SYS image in both modes, even when the caller was read
    // from a drop file.
    text += ", " + std::to_string(host.pcboard_sys_image.word(zorvane::sys_field::minutes_left)) +
            " minutes left";
    return text;
}

std::string display_step() {
    const std::string cwd = pf::current_directory();
    // MAIN.M stands for the display files here; no other one is looked for, so a pass says nothing
    // about the rest.
    const auto found = zorvane::resolve_display_name("Main.M");
    if (!found)
        zorvane::fatal_error("MAIN.M: not found in " + cwd +
                             " (the door's current directory, where it looks for its display "
                             "files)");
    return pf::map_dos_name(*found) + " in " + cwd +
           (zorvane::output.graphics_mode ? " (graphics)" : "");
}

// The settings file is replaced at the end, the caller log appended to during the call.
void check_door_files(std::string& tested) {
    std::string reason;
    // With NONE the settings file is never written, so there is no directory to test.
    if (run.config_file_name != "NONE") {
        const std::string dir = door_directory();
        // The test is on the directory and not on the old file, since replacing a file means
        // adding a new one beside it.
        if (!pf::may_add_file(dir, &reason))
            zorvane::fatal_error(std::string(run.config_file_name.view()) +
                                 ": cannot be rewritten at the end: its directory " + dir +
                                 " takes no new file (" + reason + ")");
        tested += ", the settings file";
    }
    const std::string log(run.caller_log_name.view());
    // No log name means no caller log. This is the last check, so returning skips nothing else.
    if (log.empty()) return;
    const std::string path = pf::map_dos_name(log);
    const bool there = pf::path_kind(path) == pf::PathKind::file;
    // Made absolute so that there is a slash to cut at. A bare "CALLER.LOG" has none, and its own
    // name would be taken for the directory; "/bbs/node1/CALLER.LOG" gives "/bbs/node1".
    const std::string absolute = pf::absolute_path(path);
    const std::string dir = absolute.substr(0, absolute.rfind('/'));
    if (there ? !pf::may_write_file(path, &reason) : !pf::may_add_file(dir, &reason))
        zorvane::fatal_error(path + ": the caller log cannot be written (" + reason + ")");
    tested += ", the caller log " + path;
}

std::string write_back_step() {
    // Tests the files that go back to the host and faults by itself. What follows up to
    // check_door_files only collects names for the report.
    zorvane::check_write_back();
    std::string tested;
    if (!zorvane::drop_file_mode()) {
        tested = std::string(run.pcboard_sys_path.view()) + ", the user file " +
                 std::string(zorvane::trimmed_right(host.board_setup.user_file.view()));
    } else if (!host_link.write_back) {
        tested = "nothing for the host (HOST.CFG: write_back = no)";
    } else {
        std::vector<std::string> files = zorvane::host_replaced_files();
        if (!host_link.lastus_path.empty()) files.push_back(host_link.lastus_path);
        for (const std::string& f : files) tested += (tested.empty() ? "" : ", ") + f;
        if (tested.empty()) tested = "nothing for the host (it reads nothing back)";
    }
    // Called in all three cases, because the door writes its own files even when the host gets
    // nothing back. It adds to the list, so it comes after the list is filled.
    check_door_files(tested);
    return "can be written back: " + tested + " (tested as user " + pf::user_name() +
           ", nothing written)";
}

std::string line_step() {
    const zorvane::DropCaller* c = host_link.caller ? &*host_link.caller : nullptr;
    // The null test on c comes first because the later tests read through it. A handle counts only
    // when COMDEV is empty, so COMDEV overrides the socket. Handle 7 is shown as "fd:7".
    if (c && host_link.kind && host_link.kind->line == zorvane::DropLine::socket_handle &&
        c->comm_type == 2 && c->handle > 0 && pf::env_value("COMDEV").empty())
        return "fd:" + std::to_string(c->handle) +
               ", the socket of DOOR32.SYS line 2 (the host hands it over when it starts the "
               "door)";
    if (zorvane::drop_file_mode()) {
        const std::string& line = host_link.line;
        if (line == "stdio") return "standard input and output, as the host hands them over";
        return line;
    }
    const std::string comdev = pf::env_value("COMDEV");
    const int port = host.board_setup.port_number;
    // COMDEV is asked before the port number, so it also gives a line to a board whose port is 0.
    if (!comdev.empty()) return comdev + " (COMDEV)";
    if (port == 0) return "none: PCBOARD.DAT line 52 names no port (a local board)";
    // Ports count from 1 and the Linux device names from 0: port 2 is /dev/ttyS1.
    return "/dev/ttyS" + std::to_string(port - 1) + " (port " + std::to_string(port) +
           " of PCBOARD.DAT; not opened)";
}

// Positions in items, to be changed with it when a row is added or moved.
constexpr int host_cfg_item = 1, caller_item = 3;

// An item must stand after those it needs: check_command goes through the table once and looks at
// failed[need], which is still false for a later row.
const Item items[] = {
    {"settings",
     settings_step,
     {-1, -1},
     "correct the line named (the settings file's help block says what each line holds), or "
     "make a new one with kairon init"},
    {"HOST.CFG",
     host_cfg_step,
     {-1, -1},
     "correct or remove the line named (kairon init writes a HOST.CFG with every key "
     "explained)"},
    {"KAIRON.INI",
     sysop_settings_step,
     {-1, -1},
     "correct the line named, or let the BBS's user write the ledger's directory"},
    {"caller",
     caller_step,
     {host_cfg_item, -1},
     "give the drop file the host writes for the node (or the PCBoard system directory), and "
     "check that the BBS's user can read it"},
    {"display",
     display_step,
     {caller_item, -1},
     "run the door from its own directory (run.sh does cd there), or put MAIN.M there "
     "(kairon init makes one)"},
    {"write-back",
     write_back_step,
     {caller_item, -1},
     "let the BBS's user write there (chmod, chown, or a directory that is not read-only)"},
    {"line", line_step, {caller_item, -1}, "set COMDEV to the caller's line"},
};
constexpr int item_count = sizeof items / sizeof items[0];

// Strips leading spaces only. The result points into the caller's text and is valid only as long
// as that is.
std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Turns "  Error: no such file" into "no such file", so that FAIL and Error don't stand in one
// line. The 6 is the length of "Error:".
std::string without_error_prefix(std::string_view message) {
    std::string_view m = without_blanks(message);
    if (m.starts_with("Error:")) m = without_blanks(m.substr(6));
    return std::string(m);
}

// Must not return, because steps carry on as if fatal_error never does: display_step uses *found
// right after it.
void report_fault(std::string_view message) {
    if (in_earlier_step) pf::end_program(earlier_fault);
    print("FAIL  " + std::string(current->name) + ": " + without_error_prefix(message) + "\n" +
          "      what to do: " + current->advice + "\n");
    pf::end_program(step_fault);
}

// Goes depth first, so the earliest step runs first: for "display" it runs HOST.CFG and then
// caller. The texts they return are dropped.
void run_needed(int index) {
    for (int need : items[index].needs)
        if (need >= 0) {
            run_needed(need);
            items[need].run();
        }
}

int run_item(void* context) {
    const int index = *static_cast<int*>(context);
    // Set before any step runs, since report_fault reads the name and advice through it.
    current = &items[index];
    in_earlier_step = true;
    run_needed(index);
    in_earlier_step = false;
    const std::string found = items[index].run();
    print("ok    " + std::string(current->name) + ": " + found + "\n");
    return step_ok;
}

// The door's module start as a call has it, with nothing shown and nothing written.
void start_quietly(const CommandLine& line) {
    // These settings are made once in check_command's own process, before the first item, and each
    // item's process starts out with them.
    pf::install_console(&no_console);
    pf::set_probe_only(true);
    zorvane::fatal.report = report_fault;
    // Copied because argv needs writable characters. The two arguments exist, as check_command has
    // already refused any other number.
    std::string program(line.program), config(line.args[0]), target(line.args[1]);
    char* argv[] = {program.data(), config.data(), target.data(), nullptr};
    zorvane::module_initialisation(3, argv);
    zorvane::install_handlers();
}

}  // namespace

int check_command(const CommandLine& line) {
    if (line.args.size() != 2)
        return subcommand_usage_error(line, "check",
                                      "a settings file and a drop file (or system "
                                      "directory) are needed");
    start_quietly(line);
    bool failed[item_count] = {};
    bool all_ok = true;
    for (int i = 0; i < item_count; ++i) {
        const Item& item = items[i];
        const char* blocked = nullptr;
        for (int need : item.needs)
            if (need >= 0 && failed[need]) blocked = items[need].name;
        // A blocked item counts as failed, which passes the block on. If HOST.CFG fails, caller is
        // not checked, and so neither are display, write-back and line, while KAIRON.INI still is.
        // all_ok needs no change here, since the item that failed first has cleared it.
        if (blocked) {
            print("--    " + std::string(item.name) + ": not checked (" + blocked +
                  " must be right first)\n");
            failed[i] = true;
            continue;
        }
        int index = i;
        const int code = pf::run_apart(run_item, &index);
        if (code == step_ok) continue;
        failed[i] = true;
        all_ok = false;
        // With step_fault the item's process has printed its own FAIL line. Any other code means
        // it ended without one, so the line is printed here.
        if (code != step_fault)
            print("FAIL  " + std::string(item.name) + ": the check itself failed (exit code " +
                  std::to_string(code) + ")\n");
    }
    print(all_ok ? "A call would run.\n" : "A call would not run: see FAIL above.\n");
    // The exit code lets a script tell the outcome: 0 when every item passed, otherwise 1.
    return all_ok ? 0 : 1;
}

}  // namespace kairon
