// The game's settings file. What each line holds is game/settings_table.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/util/text.h"

namespace kairon {

struct GameSettings {
    zorvane::Text<255> driver_line;
    double guess3_award = 0, guess3_penalty = 0;
    double guess9_award = 0, guess9_penalty = 0;
    double spare6 = 0, spare7 = 0, spare8 = 0, spare9 = 0;  // held for later settings
    double highlow_award = 0, highlow_penalty = 0, highlow_tries = 0;
    std::int16_t highlow_max = 0;
    std::int16_t highlow_plays = 0;
};
extern GameSettings game_settings;

// The values a board starts with, and what the settings name NONE plays on.
GameSettings default_game_settings();
// Reads the settings file into game_settings (NONE: the defaults). A value that is not a
// number ends the run with run-time error 106, telling the sysop the file, line and text.
void read_game_settings();
// Rewrites the settings file whole, or leaves the old one as it was and returns false after
// telling the sysop (local screen, error log, caller log) which file failed and why. NONE
// writes nothing.
bool write_game_settings();
// The lines the settings file holds for these values, the help block included (CR LF follows
// each when written).
std::vector<std::string> settings_file_lines(const GameSettings& s);
// The help block that ends the settings file, after the values and an empty line: what each
// line of the file means, for the sysop who edits it.
std::span<const std::string_view> settings_help_lines();

// A real as the settings file holds it: exactly 17 characters, a blank or "-", the mantissa
// rounded half up to 11 significant digits as d.dddddddddd, "E", the exponent's sign and digits.
std::string settings_real_text(double value);

}  // namespace kairon
