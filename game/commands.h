// The program's own command line beside the door's forms: --help, --version and the
// subcommands. A subcommand is a word no settings file is named; every other first word keeps
// the door's meaning (CONFIG_FILE).
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kairon {

// What a subcommand is given: the name the program was started as, and the words after the
// subcommand's own.
struct CommandLine {
    std::string_view program;
    std::vector<std::string_view> args;
};

// One row of the subcommand table: its word, what runs it (the exit code), the words it takes
// and one line for --help. A new subcommand is one row.
struct Subcommand {
    std::string_view name;
    int (*run)(const CommandLine&);
    std::string_view usage;
    std::string_view help;
};
std::span<const Subcommand> subcommands();

// The program's own forms: --help or -h, --version, a subcommand. Their exit code; nothing
// for the door's forms, which start a call.
std::optional<int> run_program_form(int argc, char** argv);

// The usage of every form and subcommand.
std::string usage_text(std::string_view program);
// A subcommand's text on standard output, out at once (before a step's own process starts).
void print(std::string_view text);
// A subcommand's wrong parameters: its usage on standard error, exit code 2.
int subcommand_usage_error(const CommandLine& line, std::string_view name, std::string_view why);

}  // namespace kairon
