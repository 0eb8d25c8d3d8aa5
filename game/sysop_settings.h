// The sysop's optional settings in KAIRON.INI beside the settings file: daily limits per
// caller, the lottery switch and the ledger file. "name = value" lines, read as HOST.CFG is.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorvane/lifecycle/drop_files.h"

namespace kairon {

struct SysopSettings {
    std::optional<int> daily_win_limit;   // minutes a caller may gain, net, in a day
    std::optional<int> daily_loss_limit;  // minutes a caller may lose, net, in a day
    std::optional<int> daily_plays;       // games a caller may start in a day
    bool lottery = true;
    std::string ledger = "KAIRON.DB";  // "none": no ledger; relative to the door's directory
};
extern SysopSettings sysop_settings;

// One key of KAIRON.INI: its name, what it holds, its default as written, its range and the
// limit it sets (for numbers) and a line of help. The keys are applied by walking this table.
struct SysopKey {
    const char* name;
    enum class Kind { minutes, count, on_off, file } kind;
    const char* default_text;
    int low, high;
    const char* help;
    std::optional<int> SysopSettings::*limit = nullptr;  // minutes and count
};
std::span<const SysopKey> sysop_keys();

inline constexpr const char* sysop_settings_name = "KAIRON.INI";

struct SysopSettingsRead {
    std::optional<SysopSettings> settings;
    zorvane::DropFileError error;
};
SysopSettingsRead parse_sysop_settings(std::string_view bytes);

// Any daily limit set: the ledger must then be usable for a game to start.
bool daily_limits_set(const SysopSettings& s);
bool ledger_wanted(const SysopSettings& s);

// The ledger's Linux path for these settings and this settings file ("" for none).
std::string ledger_path(const SysopSettings& s, std::string_view config_file);

// Reads KAIRON.INI beside the settings file; a missing file gives the defaults. False with
// `error` naming the file (and the line) and what is wrong.
bool load_sysop_settings(std::string_view config_file, SysopSettings& out, std::string& error);
// The same for the door's run: sysop_settings is set, or the door stops on the fatal path.
void read_sysop_settings();

}  // namespace kairon
