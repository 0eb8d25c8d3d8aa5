// The settings file, one row per line in file order: the one place that says what each line
// holds. The reader, the writer and its help block, the stand-in host's boards, the odds tool
// and the tests all read this table.
//
// Stored files hold exactly these fourteen lines, then an empty line and the help block. The
// reader takes one value per line and stops after the last row, so:
// - A new setting may take one of the four spare lines (6 to 9, reals). Files written so far
//   hold 0 there, so 0 must mean what the game did before the setting existed.
// - A fifteenth row would break every stored file: its reader would take the first word of
//   the help block ("-----") as a number (run-time error 106).
// - A later version that needs more adds named lines, `name = value` (the row's name), after
//   the help block. This reader ignores everything after the last row; the rewrite at the end
//   of its run drops such lines, so a missing named line must mean its default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "game/settings.h"

namespace kairon {

enum class SettingKind {
    text,     // the whole line as it stands (CRs left out, 255 characters kept)
    real,     // written in 17 characters (settings_real_text)
    integer,  // 16 bits, written in decimal; read also as "$" and up to four hex digits
};

struct SettingLine {
    std::string_view name;   // its name in a named line of a later version
    std::string_view label;  // what the line means, for people (the odds tool)
    SettingKind kind;
    // Where the value lives: the member that kind names.
    zorvane::Text<255> GameSettings::*text = nullptr;
    double GameSettings::*real = nullptr;
    std::int16_t GameSettings::*integer = nullptr;
    double default_value = 0;            // a real's or integer's; 0 on a spare line
    std::string_view default_text = {};  // the text line's
    // The lowest and highest value the reader takes; outside them is run-time error 106 (an
    // integer is also a 16-bit number whatever its range).
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    std::string_view help;            // its line of the help block, "line N = ..."
    std::string_view help_more = {};  // a second help line, when it has one
    bool spare = false;               // held for a later setting; no game reads it
};

constexpr double int16_low = std::numeric_limits<std::int16_t>::min();
constexpr double int16_high = std::numeric_limits<std::int16_t>::max();

// clang-format off
inline constexpr std::array<SettingLine, 14> settings_table = {{
    {.name = "driver", .label = "driver type", .kind = SettingKind::text,
     .text = &GameSettings::driver_line, .default_text = "BIOS",
     .help = "line 1 = Driver type (HANDSHAKE, INTERRUPT, BIOS, PCBTRAP)"},
    {.name = "guess3_award", .label = "3-number guess award (minutes)", .kind = SettingKind::real,
     .real = &GameSettings::guess3_award, .default_value = 5,
     .help = "line 2 = time given for guess 3 in minutes"},
    {.name = "guess3_penalty", .label = "3-number guess penalty (seconds)",
     .kind = SettingKind::real,
     .real = &GameSettings::guess3_penalty, .default_value = 30,
     .help = "line 3 = time taken for 3 # guess in seconds"},
    {.name = "guess9_award", .label = "9-number guess award (minutes)", .kind = SettingKind::real,
     .real = &GameSettings::guess9_award, .default_value = 5,
     .help = "line 4 = time given for guess 9 in minutes"},
    {.name = "guess9_penalty", .label = "9-number guess penalty (seconds)",
     .kind = SettingKind::real,
     .real = &GameSettings::guess9_penalty, .default_value = 60,
     .help = "line 5 = time taken for # 9 guess"},
    {.name = "spare6", .label = "spare", .kind = SettingKind::real,
     .real = &GameSettings::spare6,
     .help = "line 6 = time given for 15 number guess in minutes", .spare = true},
    {.name = "spare7", .label = "spare", .kind = SettingKind::real,
     .real = &GameSettings::spare7,
     .help = "line 7 = time taken for 15 # guess in seconds", .spare = true},
    {.name = "spare8", .label = "spare", .kind = SettingKind::real,
     .real = &GameSettings::spare8,
     .help = "line 8 = time given for 30 number guess in minutes", .spare = true},
    {.name = "spare9", .label = "spare", .kind = SettingKind::real,
     .real = &GameSettings::spare9,
     .help = "line 9 = time taken for 30 number guess in seconds", .spare = true},
    {.name = "highlow_award", .label = "High/Low award (minutes)", .kind = SettingKind::real,
     .real = &GameSettings::highlow_award, .default_value = 10,
     .help = "line 10 = time given for High Low in minutes"},
    {.name = "highlow_penalty", .label = "High/Low penalty (seconds)", .kind = SettingKind::real,
     .real = &GameSettings::highlow_penalty, .default_value = 60,
     .help = "line 11 = time taken for High Low in seconds"},
    {.name = "highlow_tries", .label = "High/Low tries", .kind = SettingKind::real,
     .real = &GameSettings::highlow_tries, .default_value = 7,
     .help = "Line 12 = Number of tries for High Low"},
    {.name = "highlow_max", .label = "High/Low maximum", .kind = SettingKind::integer,
     .integer = &GameSettings::highlow_max, .default_value = 100,
     .low = int16_low, .high = int16_high,
     .help = "Line 13 = Max Number in Highlow - Ex. 100 = Guess between 1 and 100",
     .help_more = "                                      200 = Guess between 1 and 200"},
    {.name = "highlow_plays", .label = "High/Low play counter", .kind = SettingKind::integer,
     .integer = &GameSettings::highlow_plays, .low = int16_low, .high = int16_high,
     .help = "Line 14 = Maximum Times to play High Low per game"},
}};
// clang-format on

// The lines of the help block before the rows' own.
inline constexpr std::array<std::string_view, 3> settings_help_heading = {
    "-----------------------",
    "Configuration Format   ",
    "",
};

namespace settings_table_checks {

constexpr bool help_names_line(std::string_view help, std::size_t line) {
    if (!help.starts_with("line ") && !help.starts_with("Line ")) return false;
    std::size_t at = 5, number = 0;
    while (at < help.size() && help[at] >= '0' && help[at] <= '9')
        number = number * 10 + static_cast<std::size_t>(help[at++] - '0');
    return number == line && help.substr(at).starts_with(" = ");
}

constexpr bool rows_are_sound() {
    for (std::size_t i = 0; i < settings_table.size(); ++i) {
        const SettingLine& row = settings_table[i];
        if (!help_names_line(row.help, i + 1)) return false;
        const bool field_matches = row.kind == SettingKind::text   ? row.text != nullptr
                                   : row.kind == SettingKind::real ? row.real != nullptr
                                                                   : row.integer != nullptr;
        if (!field_matches) return false;
        if (row.kind == SettingKind::integer && (row.low < int16_low || row.high > int16_high))
            return false;
        if (row.spare && row.default_value != 0) return false;
    }
    return true;
}

}  // namespace settings_table_checks

// Each row's help names its own line, its field is of its kind, an integer's range fits 16
// bits, and a spare line's default is the 0 that stored files hold.
static_assert(settings_table_checks::rows_are_sound());

}  // namespace kairon
