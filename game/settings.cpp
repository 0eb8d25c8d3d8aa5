// The game's settings file: the lines of settings_table, the text line as it stands and the
// numbers separated by anything of code 32 or less, written back in a fixed format with a help
// block.
#include "game/settings.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/settings_table.h"
#include "zorvane/console/macros.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/filenames.h"

namespace kairon {

GameSettings game_settings;

namespace {

constexpr int end_of_data = -1;
constexpr int ctrl_z = 26;  // ends the data of a text file
constexpr int numeric_format_error = 106;
constexpr int read_error = 100;
// The settings name that stands for no file: the defaults are played, nothing is written.
constexpr std::string_view no_settings_file = "NONE";

// The settings file being read, and the line the reader is on (1 = the driver line).
struct SettingsReader {
    zorvane::TextFile file;
    int line = 1;
};

// Next byte of the file; a Ctrl-Z ends the data as the end of the file does.
int next_byte(SettingsReader& r) {
    int c = zorvane::text_read_byte(r.file);
    if (c == '\n') ++r.line;
    return c == ctrl_z ? end_of_data : c;
}

// The rest of the current line (CRs left out), its first 255 characters kept.
zorvane::Text<255> read_rest_of_line(SettingsReader& r) {
    zorvane::Text<255> line;
    for (int c = next_byte(r); c != end_of_data && c != '\n'; c = next_byte(r))
        if (c != '\r') line += static_cast<char>(c);
    return line;
}

void drop_rest_of_line(SettingsReader& r) {
    for (int c = next_byte(r); c != end_of_data && c != '\n';) c = next_byte(r);
}

// A value as the file holds it, and the line it stands on.
struct Token {
    std::string text;
    int line = 0;
};

// The next token: blanks, control characters and line ends before it are passed over. None
// at the end of the data. The line is dropped after the token, unless the token ended it.
std::optional<Token> read_token(SettingsReader& r, std::size_t keep) {
    int c = next_byte(r);
    while (c != end_of_data && c <= 32) c = next_byte(r);
    if (c == end_of_data) return std::nullopt;
    Token token{{}, r.line};
    for (; c != end_of_data && c > 32; c = next_byte(r))
        if (token.text.size() < keep) token.text += static_cast<char>(c);
    if (c != end_of_data && c != '\n') drop_rest_of_line(r);
    return token;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t count_digits(std::string_view s, std::size_t from) {
    std::size_t n = from;
    while (n < s.size() && is_digit(s[n])) ++n;
    return n - from;
}

// A real: optional sign, digits, an optional fraction, an optional exponent.
std::optional<double> parse_real(std::string_view token) {
    std::size_t at = 0;
    bool negative = false;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) negative = token[at++] == '-';
    std::size_t start = at;
    std::size_t digits = count_digits(token, at);
    if (digits == 0) return std::nullopt;
    at += digits;
    if (at < token.size() && token[at] == '.') at += 1 + count_digits(token, at + 1);
    if (at < token.size() && (token[at] == 'E' || token[at] == 'e')) {
        std::size_t e = at + 1;
        if (e < token.size() && (token[e] == '+' || token[e] == '-')) ++e;
        std::size_t exponent_digits = count_digits(token, e);
        if (exponent_digits == 0) return std::nullopt;
        at = e + exponent_digits;
    }
    if (at != token.size()) return std::nullopt;
    std::string_view plain = token.substr(start);
    double value = 0;
    auto [end, err] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (err != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return negative ? -value : value;
}

// An integer: optional sign and decimal digits, or "$" and up to four hexadecimal digits
// (a 16-bit pattern, so "$FFFF" is -1).
std::optional<std::int16_t> parse_integer(std::string_view token) {
    if (token.starts_with("$")) {
        std::string_view hex = token.substr(1);
        unsigned value = 0;
        if (hex.empty() || hex.size() > 4) return std::nullopt;
        auto [end, err] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        if (err != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    }
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    if (token.empty() || count_digits(token, 0) != token.size()) return std::nullopt;
    long value = 0;
    auto [end, err] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (err != std::errc() || end != token.data() + token.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// --- errors ----------------------------------------------------------------------------------

std::string_view settings_name() { return zorvane::run.config_file_name.view(); }

// Records one error entry as the fatal path does ("$door.err" and standard error); a run-time
// error that follows still names the settings file.
void write_error_log(std::string_view message) {
    zorvane::record_error(zorvane::error_heading(), zorvane::Text<255>(message));
}

// A settings error for the sysop: on the local screen and in the error log.
void tell_sysop(std::string_view message) {
    zorvane::screen_write("\r\n" + std::string(message) + "\r\n");
    write_error_log(message);
}

// A value that is not a number: the sysop learns where and what, then the run ends with the
// run-time error of a bad number (exit code 99), as it always has.
[[noreturn]] void not_a_number(const Token& token,
                               zorvane::CodeLocation where = zorvane::CodeLocation::current()) {
    tell_sysop(std::string(settings_name()) + " line " + std::to_string(token.line) + ": \"" +
               token.text + "\" is not a number");
    zorvane::runtime_error(numeric_format_error, where);
}

// Why a rewrite failed, from the DOS error of the open (0: a write or the final rename); the
// system's reason where the DOS error alone says too little ("File too large").
std::string failure_reason(int dos_error, const zorvane::FileFailure& failure) {
    namespace pf = zorvane::platform;
    switch (dos_error) {
        case pf::dos_file_not_found: return "file not found";
        case pf::dos_path_not_found: return "directory not found";
        case pf::dos_too_many_open_files: return "too many open files";
        case pf::dos_access_denied:  // a permission; else what the system said (read-only)
            if (failure.reason.empty() || failure.reason == pf::error_text(EACCES))
                return "access denied";
            return failure.reason.str();
        default: break;
    }
    if (!failure.reason.empty()) return failure.reason.str();
    return dos_error == 0 ? "a write failed" : "DOS error " + std::to_string(dos_error);
}

// A rewrite that failed: the sysop sees it on the local screen, in the error log and in the
// caller log (its line names the file by its last part when the whole name does not fit).
void report_rewrite_failure(int dos_error, const zorvane::FileFailure& failure) {
    using namespace zorvane;
    const std::string reason = failure_reason(dos_error, failure);
    tell_sysop("Can't rewrite the settings file " + std::string(settings_name()) + ": " + reason);
    constexpr std::size_t log_room = 56;  // a caller-log line after its indent
    std::string logged = "Can't rewrite " + std::string(settings_name()) + ": " + reason;
    if (logged.size() > log_room)
        logged =
            "Can't rewrite " + std::string(strip_directory(settings_name()).view()) + ": " + reason;
    // The name is put in as it is: a "$" or "@" in it is no macro.
    macros.param_3 = logged;
    macros.param_3_from_caller = true;
    log_line("$3$", false);
    macros.param_3_from_caller = false;
}

double read_real(SettingsReader& r, const SettingLine& row) {
    std::optional<Token> token = read_token(r, 64);
    if (!token) return 0;
    std::optional<double> value = parse_real(token->text);
    if (!value || *value < row.low || *value > row.high) not_a_number(*token);
    return *value;
}

std::int16_t read_integer(SettingsReader& r, const SettingLine& row) {
    std::optional<Token> token = read_token(r, 32);
    if (!token) return 0;
    std::optional<std::int16_t> value = parse_integer(token->text);
    if (!value || *value < row.low || *value > row.high) not_a_number(*token);
    return *value;
}

// One line into its field.
void read_line(SettingsReader& r, const SettingLine& row, GameSettings& g) {
    switch (row.kind) {
        case SettingKind::text: g.*row.text = read_rest_of_line(r); break;
        case SettingKind::real: g.*row.real = read_real(r, row); break;
        case SettingKind::integer: g.*row.integer = read_integer(r, row); break;
    }
}

// One line as the file holds it.
std::string line_text(const SettingLine& row, const GameSettings& g) {
    switch (row.kind) {
        case SettingKind::text: return (g.*row.text).str();
        case SettingKind::real: return settings_real_text(g.*row.real);
        case SettingKind::integer: return std::to_string(g.*row.integer);
    }
    return {};
}

// The help block: its heading, then each row's help.
std::vector<std::string_view> make_help_lines() {
    std::vector<std::string_view> lines(settings_help_heading.begin(), settings_help_heading.end());
    for (const SettingLine& row : settings_table) {
        lines.push_back(row.help);
        if (!row.help_more.empty()) lines.push_back(row.help_more);
    }
    return lines;
}

// 11 significant digits of |value| rounded half up, and its decimal exponent. The shortest
// digits that read back as the value are rounded, so that a value read from the file as
// "1.00000000005" rounds as written.
std::string rounded_mantissa(double magnitude, int& exponent) {
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific).ptr;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    std::size_t e = text.find('e');
    exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string digits;
    for (char c : text.substr(0, e))
        if (is_digit(c)) digits += c;
    bool round_up = digits.size() > 11 && digits[11] >= '5';
    digits.resize(11, '0');
    for (int i = 10; round_up && i >= 0; --i) {
        round_up = digits[i] == '9';
        digits[i] = round_up ? '0' : static_cast<char>(digits[i] + 1);
    }
    if (round_up) {  // 9.9999999999|5 becomes 1.0000000000 of the next power of ten
        digits = "10000000000";
        ++exponent;
    }
    return digits;
}

// The run-time error of a failed open: the I/O result, or the DOS error behind a -1.
[[noreturn]] void open_failed(int result) {
    int code = result > 0 ? result : zorvane::file_layer.last_dos_error;
    zorvane::runtime_error(code > 0 ? code : 5, zorvane::file_layer.last_failure);
}

}  // namespace

// Exactly 17 characters: sign (blank or "-"), d.dddddddddd, "E", exponent sign, two digits.
std::string settings_real_text(double value) {
    if (!std::isfinite(value)) value = 0;
    int exponent = 0;
    std::string digits =
        value == 0 ? std::string(11, '0') : rounded_mantissa(std::fabs(value), exponent);
    std::string text(1, value < 0 ? '-' : ' ');
    text += digits[0];
    text += '.';
    text += digits.substr(1);
    text += exponent < 0 ? "E-" : "E+";
    std::string exp_digits = std::to_string(std::abs(exponent));
    if (exp_digits.size() < 2) exp_digits.insert(0, 1, '0');
    return text + exp_digits;
}

GameSettings default_game_settings() {
    GameSettings g;
    for (const SettingLine& row : settings_table) {
        switch (row.kind) {
            case SettingKind::text: g.*row.text = row.default_text; break;
            case SettingKind::real: g.*row.real = row.default_value; break;
            case SettingKind::integer:
                g.*row.integer = static_cast<std::int16_t>(row.default_value);
                break;
        }
    }
    return g;
}

bool settings_file_named() { return settings_name() != no_settings_file; }

void read_game_settings() {
    if (!settings_file_named()) {
        game_settings = default_game_settings();
        return;
    }
    SettingsReader r;
    zorvane::bind_text_file(r.file, settings_name());
    if (int result = zorvane::text_open_read(r.file); result != 0) open_failed(result);
    for (const SettingLine& row : settings_table) read_line(r, row, game_settings);
    // A read that failed after its tries (a lock held elsewhere) is no end of the file.
    if (r.file.read_failed) zorvane::runtime_error(read_error, r.file.failure);
    zorvane::text_close(r.file);
}

std::vector<std::string> settings_file_lines(const GameSettings& s) {
    std::vector<std::string> lines;
    for (const SettingLine& row : settings_table) lines.push_back(line_text(row, s));
    lines.emplace_back();
    for (std::string_view line : settings_help_lines()) lines.emplace_back(line);
    return lines;
}

std::span<const std::string_view> settings_help_lines() {
    static const std::vector<std::string_view> lines = make_help_lines();
    return lines;
}

bool write_game_settings() {
    if (!settings_file_named()) return true;
    zorvane::TextFile f;
    zorvane::bind_text_file(f, settings_name());
    if (zorvane::text_open_replace(f) != 0) {
        report_rewrite_failure(zorvane::file_layer.last_dos_error,
                               zorvane::file_layer.last_failure);
        return false;
    }
    for (const std::string& line : settings_file_lines(game_settings))
        zorvane::text_write_line(f, line);
    if (!zorvane::text_close(f)) {
        report_rewrite_failure(0, f.failure);
        return false;
    }
    return true;
}

}  // namespace kairon
