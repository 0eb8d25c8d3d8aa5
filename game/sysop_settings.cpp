// KAIRON.INI: the sysop's optional settings, walked from one table of keys.
#include "game/sysop_settings.h"

#include <array>
#include <string>

#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/device.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/util/strings.h"

namespace kairon {

// Holds the settings for the door's run, filled by read_sysop_settings. The path there is
// load_sysop_settings, which finds and reads the file, then parse_sysop_settings, which matches
// each name against the key table and lets apply check and store the value. Nothing reaches the
// caller's settings until the whole file has been accepted.
SysopSettings sysop_settings;

namespace {

using Kind = SysopKey::Kind;
constexpr int most_minutes = 32767;

// The defaults are written twice, here as text and in SysopSettings as values; apply doesn't read
// the text, so change both together. A minutes or count row must name its limit member, because
// apply writes through it unasked.
constexpr std::array<SysopKey, 5> keys = {{
    {"daily_win_limit", Kind::minutes, "none", 0, most_minutes,
     "the most minutes a caller may gain, net, in one day over all calls and nodes",
     &SysopSettings::daily_win_limit},
    {"daily_loss_limit", Kind::minutes, "none", 0, most_minutes,
     "the most minutes a caller may lose, net, in one day over all calls and nodes",
     &SysopSettings::daily_loss_limit},
    {"daily_plays", Kind::count, "none", 0, most_minutes,
     "the most games a caller may start in one day", &SysopSettings::daily_plays},
    {"lottery", Kind::on_off, "on", 0, 0, "off: the lottery is closed"},
    {"ledger", Kind::file, "KAIRON.DB", 0, 0,
     "the database of every play, shared by all nodes; none: no ledger (and no limits)"},
}};

bool apply(SysopSettings& s, const SysopKey& k, std::string_view v) {
    switch (k.kind) {
        case Kind::minutes:
        case Kind::count: {
            std::optional<int>& limit = s.*k.limit;
            // "none" empties the limit, which is not the same as 0: daily_plays = 0 is a limit
            // that is set.
            if (zorvane::same_ignoring_case(v, "none")) return limit.reset(), true;
            const std::optional<long> n = zorvane::drop_file_number(v);
            // Both ends are allowed. The test is made on the long, before the cast, so the cast to
            // int can't change the number.
            if (!n || *n < k.low || *n > k.high) return false;
            limit = static_cast<int>(*n);
            return true;
        }
        case Kind::on_off:
            if (zorvane::same_ignoring_case(v, "on")) return s.lottery = true, true;
            if (zorvane::same_ignoring_case(v, "off")) return s.lottery = false, true;
            return false;
        case Kind::file:
            // "None" or "NONE" is stored as "none", because ledger_wanted compares exactly. An
            // empty value is refused on the next line.
            s.ledger = zorvane::same_ignoring_case(v, "none") ? "none" : std::string(v);
            return !v.empty();
    }
    return false;
}

}  // namespace

std::span<const SysopKey> sysop_keys() { return keys; }

bool daily_limits_set(const SysopSettings& s) {
    // Asks whether each limit holds a value, not whether it is above 0, so a limit of 0 counts as
    // set.
    return s.daily_win_limit || s.daily_loss_limit || s.daily_plays;
}

bool ledger_wanted(const SysopSettings& s) { return s.ledger != "none"; }

SysopSettingsRead parse_sysop_settings(std::string_view bytes) {
    SysopSettings s;
    const std::optional<zorvane::DropFileError> error = zorvane::parse_setting_lines(
        bytes, [&s](std::string_view name, std::string_view value, int) {
            // An unknown name and a refused value both come out as false.
            for (const SysopKey& k : keys)
                if (zorvane::same_ignoring_case(name, k.name)) return apply(s, k, value);
            return false;
        });
    if (error) return {std::nullopt, *error};
    // A limit with nothing to count against would lapse without a word.
    if (daily_limits_set(s) && !ledger_wanted(s))
        return {std::nullopt, {0, "daily limits need a ledger (ledger = none)"}};
    return {s, {}};
}

std::string ledger_path(const SysopSettings& s, std::string_view config_file) {
    if (!ledger_wanted(s)) return "";
    // A ledger that starts with a slash, a backslash or a drive such as "D:" is taken as it
    // stands. Any other is placed under the door's directory: "data/K.DB" becomes that directory
    // plus "/data/K.DB".
    if (!s.ledger.empty() && (s.ledger.front() == '/' || s.ledger.front() == '\\' ||
                              (s.ledger.size() > 1 && s.ledger[1] == ':')))
        return zorvane::platform::map_dos_name(s.ledger);
    return zorvane::platform::map_dos_name(zorvane::door_directory_of(config_file) + "/" +
                                           s.ledger);
}

bool load_sysop_settings(std::string_view config_file, SysopSettings& out, std::string& error) {
    namespace pf = zorvane::platform;
    const std::string path = zorvane::door_directory_of(config_file) + "/" + sysop_settings_name;
    std::string reached;
    if (pf::path_kind(path, &reached) == pf::PathKind::none) {
        out = SysopSettings{};
        return true;
    }
    std::string bytes;
    int dos_error = 0;
    // At most 65536 bytes are asked for.
    constexpr std::size_t limit = 1 << 16;
    if (!pf::file_read_all(path, &bytes, limit, &dos_error)) {
        error = std::string(sysop_settings_name) + ": cannot be read (DOS error " +
                std::to_string(dos_error) + ")";
        return false;
    }
    const SysopSettingsRead r = parse_sysop_settings(bytes);
    if (!r.settings) {
        const std::string line = r.error.line > 0 ? " line " + std::to_string(r.error.line) : "";
        const std::string tail = line + ": " + r.error.what;
        // The fatal line has room for about 120 characters: a long path gives way to the name.
        constexpr std::size_t longest_message = 120;
        // A path of 100 characters with a tail of 30 makes 130, over 120, so the message starts
        // with KAIRON.INI instead. The line and the reason are kept in full.
        error =
            (reached.size() + tail.size() > longest_message ? sysop_settings_name : reached) + tail;
        return false;
    }
    // Reached only when everything was accepted; after a failure out is unchanged.
    out = *r.settings;
    return true;
}

void read_sysop_settings() {
    std::string error;
    if (!load_sysop_settings(zorvane::run.config_file_name.view(), sysop_settings, error))
        zorvane::fatal_error(error);
}

}  // namespace kairon
