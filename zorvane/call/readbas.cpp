// The host text-file reader: one open file at a time, read line by line (PCBOARD.DAT) or
// field by field (the comma-separated lists). Beyond the end every line and field is Ctrl-Z.
#include "zorvane/call/readbas.h"

#include <string>

#include "zorvane/call/call_rules.h"
#include "zorvane/util/door_record.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace zorvane {

DOOR_RECORD ReadbasState readbas;

namespace {

constexpr std::uint32_t buffer_bytes = 8704;
constexpr char end_mark = 26;
constexpr std::string_view end_mark_text("\x1a", 1);
constexpr int longest_line = 256;  // read_text_line limit: at most 255 characters
constexpr int number_line = 10;
constexpr int field_number = 10;
constexpr int directory_field = 65;

bool is_open() { return readbas.buffer != nullptr; }

// The rest of a line longer than the reader's 255 characters is dropped, so that it is not
// taken for the next line.
void drop_rest_of_long_line(const Text<255>& piece) {
    Text<255> rest = piece;
    while (rest.size() == Text<255>::capacity) rest = read_text_line(readbas.file, longest_line);
}

// The next character of a field file; 26 at the end of the data.
char next_char() {
    if (readbas.pending >= 0) {
        const int c = readbas.pending;
        readbas.pending = -1;
        return static_cast<char>(c);
    }
    const int c = text_read_byte(readbas.file);
    return c < 0 ? end_mark : static_cast<char>(c);
}

// After a carriage return: its line feed belongs to it; anything else starts the next field.
void take_line_feed() {
    const char c = next_char();
    if (c != '\n') readbas.pending = static_cast<unsigned char>(c);
}

void drop_rest_of_line() {
    for (char c = next_char(); c != '\n' && c != end_mark; c = next_char()) {
    }
}

bool ends_field(char c) { return c == ',' || c == '\r' || c == '\n' || c == end_mark; }

// The first character of a field: blanks skipped, comment lines passed over.
char field_start() {
    for (;;) {
        char c = next_char();
        while (c == ' ') c = next_char();
        if (c != readbas.comment_char) return c;
        drop_rest_of_line();
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The standard conversion of a whole text: leading blanks, an optional sign, decimal digits
// or "$" and hexadecimal digits. Anything left over, or a value out of range, gives false.
bool convert_number(std::string_view s, std::int16_t& value) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const bool hex = i < s.size() && s[i] == '$';
    if (hex) ++i;
    if (i == s.size()) return false;
    const int base = hex ? 16 : 10;
    const long limit = hex ? 0xFFFF : (negative ? 32768 : 32767);
    long n = 0;
    for (; i < s.size(); ++i) {
        const int d = hex ? hex_digit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) return false;
        n = n * base + d;
        if (n > limit) return false;
    }
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(negative ? -n : n));
    return true;
}

}  // namespace

void openfile(std::string_view name) {
    if (name.empty()) {
        readbas.file_open_ok = false;
        return;
    }
    if (is_open()) {
        std::string warning = "?READBAS: openfile ";
        warning += name;
        warning += " during ";
        warning += readbas.current_readbas_name.view();
        warning += "!";
        call_rules.log_line(warning, true);
        readbas_close();  // the earlier file is given up, not leaked
    }
    readbas.current_readbas_name = name;
    readbas.pending = -1;
    bind_text_file(readbas.file, name);
    readbas.file_open_ok = text_open_read(readbas.file) == 0;
    if (!readbas.file_open_ok) return;
    dos_getmem(&readbas.buffer, buffer_bytes);
    readbas.file.buffer = readbas.buffer;
    readbas.file.buffer_size = buffer_bytes;
}

bool readbas_eof() {
    if (!is_open()) return true;
    if (readbas.pending >= 0) return readbas.pending == end_mark;
    return text_eof(readbas.file);
}

void readbas_close() {
    text_close(readbas.file);
    readbas.file.buffer = nullptr;
    dos_freemem(&readbas.buffer);
    readbas.pending = -1;
}

void readbas_line(Text<255>& destination, int max) {
    if (readbas_eof()) {
        destination = end_mark_text;
        return;
    }
    const Text<255> line = read_text_line(readbas.file, longest_line);
    drop_rest_of_long_line(line);
    destination = line;
    destination.cut(static_cast<std::size_t>(max > 0 ? max - 1 : 0));
}

void clean_line(Text<255>& line) {
    trim_left(line);
    const std::size_t comment = line.find(readbas.comment_char);
    if (comment == std::string_view::npos) return;
    line.cut(comment);
    trim_right(line);
}

void readbas_clean_line(Text<255>& destination, int max) {
    readbas_line(destination, max);
    if (destination != end_mark_text) clean_line(destination);
}

void readbas_int(std::int16_t& destination) {
    Text<255> line;
    readbas_line(line, number_line);
    std::int16_t value = 0;
    destination = convert_number(line, value) ? value : 0;
}

void readbas_flag(bool& destination) {
    Text<255> line;
    readbas_line(line, longest_line);
    destination = line.front() == '-' || line.front() == 'Y';
}

void readbas_saved(SavedText& destination) {
    Text<255> line;
    readbas_line(line, 255);
    savestr(destination, line);
}

void readbas_skip(int n) {
    Text<255> scratch;
    for (int i = 0; i < n; ++i) readbas_clean_line(scratch, 255);
}

void readbas_field(Text<255>& destination, int max) {
    destination.clear();
    if (readbas_eof()) {
        destination = end_mark_text;
        return;
    }
    const std::size_t most = static_cast<std::size_t>(max < 1 ? 1 : max);
    char c = field_start();
    for (; !ends_field(c); c = next_char()) {
        if (destination.size() < most && !destination.full())
            destination.push_back(c);
        else
            destination[destination.size() - 1] = c;
    }
    if (c == '\r') take_line_feed();
}

void readbas_dir_field(Text<255>& destination) {
    readbas_field(destination, directory_field);
    destination = dir_field_form(destination);
}

std::vector<std::string_view> split_line_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    bool blank = true;
    for (char c : line) blank = blank && static_cast<unsigned char>(c) <= ' ';
    if (blank) return fields;
    for (;;) {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (!line.empty() && line.front() == readbas.comment_char) return fields;
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

Text<255> field_cut(std::string_view field, int max) {
    const std::size_t most = static_cast<std::size_t>(max < 1 ? 1 : max);
    Text<255> kept;
    for (char c : field) {
        if (kept.size() < most && !kept.full())
            kept.push_back(c);
        else
            kept[kept.size() - 1] = c;
    }
    return kept;
}

Text<255> dir_field_form(std::string_view field) {
    Text<255> form = field_cut(field, directory_field);
    upcase_text(form);
    if (form.back() == '\\') form.cut(form.size() - 1);
    return form;
}

void readbas_int_field(std::int16_t& destination) {
    Text<255> field;
    readbas_field(field, field_number);
    destination = text_to_int(field);
}

}  // namespace zorvane
