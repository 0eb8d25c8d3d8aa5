// The game's settings file: the driver line, eleven reals and two integers, read as numbers
// separated by anything of code 32 or less, written back in a fixed format with a help block.
#include "game/settings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/files/fatal.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/startup.h"

namespace kairon {

GameSettings game_settings;

namespace {

constexpr int end_of_data = -1;
constexpr int ctrl_z = 26;  // ends the data of a text file
constexpr int numeric_format_error = 106;

// The reals of lines 2 to 12, in file order.
std::array<double*, 11> real_fields() {
    GameSettings& g = game_settings;
    return {&g.guess3_award,    &g.guess3_penalty,  &g.guess9_award,    &g.guess9_penalty,
            &g.spare_reals[0],  &g.spare_reals[1],  &g.spare_reals[2],  &g.spare_reals[3],
            &g.highlow_award,   &g.highlow_penalty, &g.highlow_tries};
}

constexpr std::array<std::string_view, 18> help_lines = {
    "-----------------------",
    "Configuration Format   ",
    "",
    "line 1 = Driver type (HANDSHAKE, INTERRUPT, BIOS, PCBTRAP)",
    "line 2 = time given for guess 3 in minutes",
    "line 3 = time taken for 3 # guess in seconds",
    "line 4 = time given for guess 9 in minutes",
    "line 5 = time taken for # 9 guess",
    "line 6 = time given for 15 number guess in minutes",
    "line 7 = time taken for 15 # guess in seconds",
    "line 8 = time given for 30 number guess in minutes",
    "line 9 = time taken for 30 number guess in seconds",
    "line 10 = time given for High Low in minutes",
    "line 11 = time taken for High Low in seconds",
    "Line 12 = Number of tries for High Low",
    "Line 13 = Max Number in Highlow - Ex. 100 = Guess between 1 and 100",
    "                                      200 = Guess between 1 and 200",
    "Line 14 = Maximum Times to play High Low per game",
};

// Next byte of the file; a Ctrl-Z ends the data as the end of the file does.
int next_byte(zorvane::TextFile& f) {
    int c = zorvane::text_read_byte(f);
    return c == ctrl_z ? end_of_data : c;
}

// The rest of the current line (CRs left out), its first 255 characters kept.
zorvane::Text<255> read_rest_of_line(zorvane::TextFile& f) {
    zorvane::Text<255> line;
    for (int c = next_byte(f); c != end_of_data && c != '\n'; c = next_byte(f))
        if (c != '\r') line += static_cast<char>(c);
    return line;
}

void drop_rest_of_line(zorvane::TextFile& f) {
    for (int c = next_byte(f); c != end_of_data && c != '\n';) c = next_byte(f);
}

// The next token: blanks, control characters and line ends before it are passed over. None
// at the end of the data. The line is dropped after the token, unless the token ended it.
std::optional<std::string> read_token(zorvane::TextFile& f, std::size_t keep) {
    int c = next_byte(f);
    while (c != end_of_data && c <= 32) c = next_byte(f);
    if (c == end_of_data) return std::nullopt;
    std::string token;
    for (; c != end_of_data && c > 32; c = next_byte(f))
        if (token.size() < keep) token += static_cast<char>(c);
    if (c != end_of_data && c != '\n') drop_rest_of_line(f);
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

double read_real(zorvane::TextFile& f) {
    std::optional<std::string> token = read_token(f, 64);
    if (!token) return 0;
    std::optional<double> value = parse_real(*token);
    if (!value) zorvane::runtime_error(numeric_format_error);
    return *value;
}

std::int16_t read_integer(zorvane::TextFile& f) {
    std::optional<std::string> token = read_token(f, 32);
    if (!token) return 0;
    std::optional<std::int16_t> value = parse_integer(*token);
    if (!value) zorvane::runtime_error(numeric_format_error);
    return *value;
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
    zorvane::runtime_error(code > 0 ? code : 5);
}

}  // namespace

// Exactly 17 characters: sign (blank or "-"), d.dddddddddd, "E", exponent sign, two digits.
std::string settings_real_text(double value) {
    if (!std::isfinite(value)) value = 0;
    int exponent = 0;
    std::string digits = value == 0 ? std::string(11, '0') : rounded_mantissa(std::fabs(value), exponent);
    std::string text(1, value < 0 ? '-' : ' ');
    text += digits[0];
    text += '.';
    text += digits.substr(1);
    text += exponent < 0 ? "E-" : "E+";
    std::string exp_digits = std::to_string(std::abs(exponent));
    if (exp_digits.size() < 2) exp_digits.insert(0, 1, '0');
    return text + exp_digits;
}

void read_game_settings() {
    zorvane::TextFile f;
    zorvane::bind_text_file(f, zorvane::run.config_file_name.view());
    if (int result = zorvane::text_open_read(f); result != 0) open_failed(result);
    game_settings.driver_line = read_rest_of_line(f);
    for (double* field : real_fields()) *field = read_real(f);
    game_settings.highlow_max = read_integer(f);
    game_settings.highlow_plays = read_integer(f);
    zorvane::text_close(f);
}

std::vector<std::string> settings_file_lines(const GameSettings& s) {
    std::vector<std::string> lines{s.driver_line.str()};
    const double reals[] = {s.guess3_award,   s.guess3_penalty,  s.guess9_award,
                            s.guess9_penalty, s.spare_reals[0],  s.spare_reals[1],
                            s.spare_reals[2], s.spare_reals[3],  s.highlow_award,
                            s.highlow_penalty, s.highlow_tries};
    for (double r : reals) lines.push_back(settings_real_text(r));
    lines.push_back(std::to_string(s.highlow_max));
    lines.push_back(std::to_string(s.highlow_plays));
    lines.emplace_back();
    for (std::string_view line : help_lines) lines.emplace_back(line);
    return lines;
}

void write_game_settings() {
    zorvane::TextFile f;
    zorvane::bind_text_file(f, zorvane::run.config_file_name.view());
    if (int result = zorvane::text_open_replace(f); result != 0) open_failed(result);
    for (const std::string& line : settings_file_lines(game_settings))
        zorvane::text_write_line(f, line);
    zorvane::text_close_checked(f);
}

}  // namespace kairon
