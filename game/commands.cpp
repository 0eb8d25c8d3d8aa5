// The subcommand table, --help and --version.
#include "game/commands.h"

#include <cstdio>
#include <string>

#include "game/door_setup.h"
#include "game/report.h"
#include "game/setup_check.h"
#include "kairon/build_info.h"
#include "zorvane/lifecycle/startup.h"

namespace kairon {

namespace {

// Handles the command lines that do not start a call. run_program_form compares the first word
// with the help and version options, then with this table; a match runs the row's function on the
// remaining words and hands back its exit code, while no match gives an empty optional, so the
// word can still be taken as a settings file. The same rows feed the --help text and the usage
// line of a parameter error, so changing a row changes all three.
constexpr Subcommand subcommand_table[] = {
    {"init", init_command, "DIR [--host HOST] [--maximus-dir PATH]",
     "a door directory ready to run, and the host's door entry to paste\n"
     "             (HOST: synchronet, enigma, wwiv, mystic, maximus, talisman, pcboard)"},
    {"check", check_command, "CONFIG_FILE DROP_FILE|SYSTEM_DIR",
     "the door's start-up without a caller, writing nothing: what a call\n"
     "             would find, one line per item; exit code 0 when a call would run"},
    {"report", report_command, "[--days N] [--csv] CONFIG_FILE",
     "per caller and day, from the ledger: plays, minutes won and lost, net\n"
     "             and the totals, as a table or as CSV"},
};

std::string version_text() {
    std::string text = "kairon " + std::string(program_version) + "\n";
    text += "build: ";
    text += build_revision.empty() ? std::string("no git revision (built from a source tree)")
                                   : "git " + std::string(build_revision);
    text += ", " + std::string(build_type) + ", " + std::string(build_compiler) + "\n";
    return text;
}

// The match is exact and by case: "Check" does not find "check". The pointer leads into the static
// table, so it stays valid for the whole run.
const Subcommand* find_subcommand(std::string_view word) {
    for (const Subcommand& s : subcommand_table)
        if (s.name == word) return &s;
    return nullptr;
}

}  // namespace

void print(std::string_view text) {
    // The length is passed because a string_view need not end in a zero byte.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::span<const Subcommand> subcommands() { return subcommand_table; }

std::string usage_text(std::string_view program) {
    const std::string p(program);
    std::string text = "Kairon " + std::string(program_version) +
                       ", a door game: callers wager their online minutes.\n\n";
    text += zorvane::door_usage(program);
    text +=
        "\nThe door, as a BBS host starts it: CONFIG_FILE is the game's settings file\n"
        "(NONE: the defaults, no file); SYSTEM_DIR holds PCBOARD.SYS and PCBOARD.DAT (the\n"
        "PCBoard way); DROP_FILE is a DOOR32.SYS, DOOR.SYS or a host's PCBOARD.SYS, or the\n"
        "directory that holds one; LOCAL: a local run for the sysop. Exit code 0, or 99\n"
        "after an error (named in $door.err and on standard error).\n\n";
    for (const Subcommand& s : subcommand_table) {
        text += "         " + p + " " + std::string(s.name) + " " + std::string(s.usage) + "\n";
        // Only the first line of a help text is indented here; a line break inside it must bring
        // the same indent along, as the table's rows do.
        text += "             " + std::string(s.help) + "\n";
    }
    text += "         " + p + " --help | -h     this text\n";
    text += "         " + p + " --version       the program, its version and build\n";
    text += "\nThe manual: man 6 kairon\n";
    return text;
}

int subcommand_usage_error(const CommandLine& line, std::string_view name, std::string_view why) {
    const Subcommand* s = find_subcommand(name);
    // A name outside the table still gets its reason printed; only the usage words stay blank.
    std::string text = std::string(line.program) + " " + std::string(name) + ": " +
                       std::string(why) + "\nUsage: " + std::string(line.program) + " " +
                       std::string(name) + " " + std::string(s ? s->usage : "") + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 2;
}

std::optional<int> run_program_form(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    // argv[0] may be null, and a string_view must not be built from a null pointer.
    const std::string_view program = argv[0] ? argv[0] : "kairon";
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        print(usage_text(program));
        return 0;
    }
    if (first == "--version") {
        print(version_text());
        return 0;
    }
    const Subcommand* s = find_subcommand(first);
    if (!s) return std::nullopt;
    // The views point into argv, which outlives the call, so no text is copied. For "kairon check
    // A B" the loop starts at 2 and args holds A and B.
    CommandLine line{program, {}};
    for (int i = 2; i < argc; ++i) line.args.emplace_back(argv[i]);
    return s->run(line);
}

}  // namespace kairon
