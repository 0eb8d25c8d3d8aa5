// Display files: the variant that suits the caller (graphics, language, security level), the
// byte loop that streams a file with "@X" codes, macros and long-line pieces, and paging; the
// translation file of answers (xlat) and its DISP requests.
#include "zorvane/console/display_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/call/readbas.h"
#include "zorvane/console/file_security.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/console/trace.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/util/byte_words.h"
#include "zorvane/util/filenames.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace zorvane {

namespace {

constexpr char ctrl_z = 26;
constexpr std::uint32_t largest_buffer = 32768;

// --- name resolution -----------------------------------------------------------------------

// The caller's security level as three digits: 5 gives "005", 120 gives "120".
Text<3> security_digits() {
    Text<8> level = int_to_text(host.security_level);
    Text<4> digits;
    for (std::size_t n = level.size(); n < 3; ++n) digits += "0";
    digits += level;
    return Text<3>(digits);
}

// Directory (with its separator), base name and extension (with its dot) of a name. Linux
// names are not cut to the 8 and 4 characters of a DOS name.
struct NameParts {
    std::string_view directory, base, extension;
};

NameParts split_name(std::string_view name) {
    const std::size_t slash = name.find_last_of("\\/:");
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view file = name.substr(start);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) return {name.substr(0, start), file, {}};
    return {name.substr(0, start), file.substr(0, dot), file.substr(dot)};
}

// One suffix's tries: the security variant (when the base name allows one), then the plain
// name. The base name must be longer than the part the variant keeps, and its third
// character must lie above "9" (a name that already holds a level has a digit there).
void add_tries(std::vector<std::string>& tries, std::string_view name, std::string_view suffix) {
    const std::string full = std::string(name) + std::string(suffix);
    const NameParts parts = split_name(full);
    const std::size_t keep = suffix.starts_with("G") ? 4 : 3;
    if (parts.base.size() > keep && static_cast<unsigned char>(parts.base[2]) > '9')
        tries.push_back(std::string(parts.directory) + std::string(security_digits().view()) +
                        std::string(parts.base.substr(3)) + std::string(parts.extension));
    tries.push_back(full);
}

// Language suffix: the language field without its trailing blanks.
std::string_view language_suffix() { return host.language.view(); }

// Shows an already chosen file (the byte loop).
void show_file(std::string_view path, int mode);

}  // namespace

std::vector<std::string> display_name_tries(std::string_view name) {
    std::vector<std::string> tries;
    const std::string language(language_suffix());
    if (output.graphics_mode) {
        add_tries(tries, name, "G" + language);
        add_tries(tries, name, "G");
    }
    add_tries(tries, name, language);
    add_tries(tries, name, "");
    return tries;
}

std::optional<std::string> resolve_display_name(std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (std::string& candidate : display_name_tries(name))
        if (dos_exists(candidate)) return std::move(candidate);
    return std::nullopt;
}

void display_file(std::string_view name, int mode) {
    if (more_check() || name.empty()) return;
    if (const auto path = resolve_display_name(name)) show_file(*path, mode);
}

void disp_request(std::string_view name) {
    const auto path = resolve_display_name(name);
    if (path && file_access_allowed(*path, host.board_setup.security_list.view())) {
        if (!more_check()) show_file(*path, 1);
        return;
    }
    call_rules.log_line(std::string("Rejected DISP request: ") + std::string(name), true);
}

// --- the byte loop ---------------------------------------------------------------------------

namespace {

// The colour that a file's sequences have set so far, so that a More prompt in the middle of
// the file can restore it (it erases its line in the board's default colour).
struct Colour {
    bool bold = false, underline = false, blink = false, reverse = false;
    int foreground = -1, background = -1;  // 0..7, -1 the terminal's own
};

// The attributes that colour sequences switch on and off.
struct Switch {
    int parameter;
    bool Colour::*attribute;
    bool on;
};
constexpr Switch switches[] = {
    {1, &Colour::bold, true},    {4, &Colour::underline, true}, {5, &Colour::blink, true},
    {7, &Colour::reverse, true}, {22, &Colour::bold, false},    {24, &Colour::underline, false},
    {25, &Colour::blink, false}, {27, &Colour::reverse, false},
};

void apply_parameter(Colour& c, int p) {
    if (p == 0) c = Colour{};
    if (p >= 30 && p <= 37) c.foreground = p - 30;
    if (p == 39) c.foreground = -1;
    if (p >= 40 && p <= 47) c.background = p - 40;
    if (p == 49) c.background = -1;
    for (const Switch& s : switches)
        if (s.parameter == p) c.*s.attribute = s.on;
}

// The parameters of one colour sequence, "" being a reset. Extended colours (38, 48) end
// what is understood of the sequence.
void apply_sequence(Colour& c, std::string_view parameters) {
    int p = 0;
    for (std::size_t i = 0; i <= parameters.size(); ++i) {
        if (i < parameters.size() && parameters[i] != ';') {
            p = std::min(p * 10 + (parameters[i] - '0'), 1000);
            continue;
        }
        if (p == 38 || p == 48) return;
        apply_parameter(c, p);
        p = 0;
    }
}

// The colour sequences (ESC "[" digits and ";" then "m") of a text, in order.
void follow_colours(Colour& c, std::string_view text) {
    for (std::size_t at = text.find("\x1b["); at != std::string_view::npos;
         at = text.find("\x1b[", at + 1)) {
        const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
        if (end != std::string_view::npos && text[end] == 'm')
            apply_sequence(c, text.substr(at + 2, end - at - 2));
    }
}

// A sequence that sets the colour from the plain one: ESC "[0;1;4;5;7;3f;4bm" at most.
Text<30> colour_sequence(const Colour& c) {
    Text<30> s = "\x1b[0";
    if (c.bold) s += ";1";
    if (c.underline) s += ";4";
    if (c.blink) s += ";5";
    if (c.reverse) s += ";7";
    if (c.foreground >= 0) {
        s += ";3";
        s.push_back(static_cast<char>('0' + c.foreground));
    }
    if (c.background >= 0) {
        s += ";4";
        s.push_back(static_cast<char>('0' + c.background));
    }
    s += "m";
    return s;
}

struct FileShow {
    int handle = -1;
    int mode = 1;
    std::uint8_t* buffer = nullptr;
    std::uint32_t buffer_size = 0;
    long count = 0;  // bytes in the buffer; 0 ends the loop
    long index = 0;  // next byte (0-based)
    Text<255> line;
    bool macros_enabled = true;
    Colour colour;  // what the file's colours have set so far
};

// Sends a piece; with graphics the colour it leaves becomes the one to restore after "More:".
void show_piece(FileShow& s) {
    if (output.graphics_mode) {
        follow_colours(s.colour, s.line.view());
        output.current_colour = colour_sequence(s.colour);
    }
    put_raw(s.line);
}

// A piece of a line: expanded unless "$NOMACS$" switched macros off, and sent without a
// line end. A piece that is exactly "$NOMACS$" switches macros and shows nothing.
void output_piece(FileShow& s) {
    const Text<30> shown_colour = output.current_colour;
    if (s.macros_enabled) expand_macros(s.line);
    output.current_colour = shown_colour;  // the piece's colours count once it is shown
    if (s.line == "$NOMACS$") {
        s.macros_enabled = !s.macros_enabled;
    } else {
        show_piece(s);
    }
    s.line.clear();
}

// A "stop" from paging ends the file; the line collected so far is dropped.
bool stopped(FileShow& s) {
    if (!more_check()) return false;
    s.count = 0;
    s.line.clear();
    return true;
}

void line_end(FileShow& s) {
    stopped(s);
    if (s.mode == 2) {
        if (s.line.starts_with(";")) s.line[0] = ' ';
        show_text(s.line);
        s.line.clear();
    } else {
        output_piece(s);
    }
    new_line();
}

// A long line goes out in pieces: past 80 characters at a blank, past 200 anyway.
constexpr std::size_t piece_at_blank = 80, longest_piece = 200;

void end_piece_if_due(FileShow& s, bool blank) {
    if (s.line.size() == 1) return;
    if ((s.line.size() > piece_at_blank && blank) || s.line.size() > longest_piece)
        if (!stopped(s)) output_piece(s);
}

// Appends a byte; a complete "@X" code turns into colour at once, whatever the mode, and
// long lines go out in pieces.
void take_char(FileShow& s, char c) {
    s.line.push_back(c);
    bool blank = c == ' ';
    const std::size_t n = s.line.size();
    if (n > 3 && s.line[n - 4] == '@' && s.line[n - 3] == 'X') {
        const Text<4> code(s.line.view().substr(n - 4));
        s.line.cut(n - 4);
        const Text<30> shown_colour = output.current_colour;
        s.line += attribute_colour(code);
        output.current_colour = shown_colour;  // it counts once the piece is shown
        blank = true;
    }
    end_piece_if_due(s, blank);
}

// A byte that take_char treats as one more character of the line and nothing else: any but
// a line end, a CR, a Ctrl-Z and an "@".
bool plain(char c) { return c != '\n' && c != '\r' && c != ctrl_z && c != '@'; }

// The first byte of [begin, end) that is not plain; sixteen bytes are compared at once.
const char* plain_end(const char* begin, const char* end) {
    using Bytes = Bytes16;
    constexpr Bytes none{};
    while (end - begin >= 16) {
        Bytes b;
        std::memcpy(&b, begin, sizeof b);
        const auto hit =
            (b == none + '\n') | (b == none + '\r') | (b == none + ctrl_z) | (b == none + '@');
        std::uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof halves);
        if (halves[0] != 0) return begin + first_set_byte(halves[0]);
        if (halves[1] != 0) return begin + 8 + first_set_byte(halves[1]);
        begin += 16;
    }
    while (begin != end && plain(*begin)) ++begin;
    return begin;
}

// An "@" among the line's last three characters may still become an "@X" code.
bool code_may_follow(const FileShow& s) {
    const std::string_view line = s.line.view();
    const std::string_view tail = line.substr(line.size() - std::min<std::size_t>(line.size(), 3));
    return tail.find('@') != std::string_view::npos;
}

// Takes the plain bytes that follow in the buffer as take_char would one by one, a run at a
// time: up to the byte where a piece ends, which goes through the same test as in take_char.
void take_plain_run(FileShow& s) {
    while (s.count != 0 && s.index < s.count && !code_may_follow(s)) {
        const char* const begin = reinterpret_cast<const char*>(s.buffer) + s.index;
        // A piece ends within 201 bytes: no need to search further.
        const std::size_t left = static_cast<std::size_t>(s.count - s.index);
        const char* const end = plain_end(begin, begin + std::min(left, longest_piece + 1));
        if (end == begin) return;
        // The piece ends at the first byte that makes the line longer than 200 characters,
        // or at the first blank that makes it longer than 80.
        const std::size_t held = s.line.size();
        const std::size_t room = longest_piece - held;  // bytes that keep it within 200
        const char* limit = begin + std::min<std::size_t>(room, end - begin);
        const char* past =
            begin +
            std::min<std::size_t>(piece_at_blank > held ? piece_at_blank - held : 0, end - begin);
        const std::size_t blank = std::string_view(past, limit - past).find(' ');
        const char* stop = blank != std::string_view::npos ? past + blank : limit;
        s.line.append(std::string_view(begin, stop - begin));
        s.index += stop - begin;
        if (stop == end) return;
        s.line.push_back(*stop);
        ++s.index;
        end_piece_if_due(s, *stop == ' ');
    }
}

// --- whole lines ------------------------------------------------------------------------------
//
// Most lines of a display file are bytes to show and colour sequences, ending in CR LF. Such a
// line goes out as its own bytes: nothing in it can be a macro or code, and its colours are
// followed as a whole. The lines that follow one another until a More prompt could be due go out as
// one block, with one look at the keyboard, the line and the clock for the block.

// Which of the bytes from `p` on (sixteen, or up to `end`) need a look: one below 28 (line
// ends, Ctrl-Z, ESC, bell, backspace), an "@" or a "$". Bit k for the byte at p + k.
unsigned notable_bytes(const char* p, const char* end) {
    if (end - p >= 16) {
        using Bytes = Bytes16;
        constexpr Bytes none{};
        Bytes b;
        std::memcpy(&b, p, sizeof b);
        return byte_flags((b < none + 28) | (b == none + '@') | (b == none + '$'));
    }
    unsigned bits = 0;
    for (int k = 0; p + k < end; ++k) {
        const unsigned char c = static_cast<unsigned char>(p[k]);
        bits |= (c < 28 || c == '@' || c == '$' ? 1u : 0u) << k;
    }
    return bits;
}

// The byte after a colour sequence (ESC "[", digits and ";", "m") at `p`, or nullptr.
const char* colour_sequence_end(const char* p, const char* end) {
    if (end - p < 3 || p[1] != '[') return nullptr;
    const char* q = p + 2;
    if (end - q >= 16) {  // the sequences of a file are short: their end is among these
        using Bytes = Bytes16;
        constexpr Bytes none{};
        Bytes b;
        std::memcpy(&b, q, sizeof b);
        const unsigned others =
            byte_flags(((b < none + '0') | (b > none + '9')) & (b != none + ';'));
        if (others != 0) {
            q += std::countr_zero(others);
            return *q == 'm' ? q + 1 : nullptr;
        }
        q += 16;
    }
    while (q != end && ((*q >= '0' && *q <= '9') || *q == ';')) ++q;
    return q != end && *q == 'm' ? q + 1 : nullptr;
}

// The end of the lines from `p` on that can go out whole, at most `most` of them, and how
// many there are (`p` and none when the first cannot). Such a line ends in CR LF and holds at
// most 200 bytes before the CR, so that no piece of it is cut inside a sequence; no "@" or
// "$" (where codes and macros begin), Ctrl-Z, bell, backspace or other CR; and escapes only in
// colour sequences. One pass: the bytes that need a look are found sixteen at a time, and
// those of one load are taken from its mask.
const char* whole_lines_end(const char* p, const char* end, int most, int& lines) {
    lines = 0;
    const char* line = p;  // where the line being looked at begins
    const char* limit = line + std::min<std::ptrdiff_t>(end - line, longest_piece + 1);
    while (lines < most && p < limit) {
        unsigned notable = notable_bytes(p, limit);
        const char* const base = p;
        p += 16;
        while (notable != 0) {
            const char* const at = base + std::countr_zero(notable);
            const unsigned char c = static_cast<unsigned char>(*at);
            const char* next = at + 1;  // the first byte not yet taken
            if (c == '\x1b') {
                next = colour_sequence_end(at, limit);
                if (next == nullptr) return line;
            } else if (c == '\r') {
                if (end - at < 2 || at[1] != '\n') return line;
                line = p = at + 2;  // the next line is looked at from its start
                limit = line + std::min<std::ptrdiff_t>(end - line, longest_piece + 1);
                if (++lines == most) return line;
                break;
            } else if (c == '@' || c == '$' || c == '\n' || c == ctrl_z || c == 7 || c == 8) {
                return line;
            }
            if (next - base >= 16) {  // past this load: go on from there
                p = next;
                break;
            }
            notable &= ~0u << (next - base);
        }
    }
    return line;
}

// The first piece of a line ends at a blank past the 80th byte, before the line's end.
bool has_piece_end(std::string_view line) {
    return line.size() > piece_at_blank && line.find(' ', piece_at_blank) != std::string_view::npos;
}

// A colour sequence whose first parameter is empty or 0: the colour it leaves does not depend
// on the one before it.
bool resets_colour(const char* p) {
    for (p += 2; *p == '0'; ++p) {
    }
    return *p == ';' || *p == 'm';
}

// The colour that the block's sequences leave: from the last one that resets on.
void follow_block_colours(Colour& c, std::string_view block) {
    std::size_t from = 0;
    for (std::size_t at = block.rfind('\x1b'); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : block.rfind('\x1b', at - 1)) {
        if (resets_colour(block.data() + at)) {
            from = at;
            break;
        }
    }
    follow_colours(c, block.substr(from));
}

// Whole lines from the current byte on, when the line collected so far is empty: the first
// one is checked for "More:" as its end would be, the rest need no check of their own.
void take_whole_lines(FileShow& s) {
    const char* const begin = reinterpret_cast<const char*>(s.buffer) + s.index;
    const char* const end = reinterpret_cast<const char*>(s.buffer) + s.count;
    int lines = 0;
    const char* p = whole_lines_end(begin, end, 1, lines);
    if (lines == 0) return;
    if (stopped(s)) {
        if (!has_piece_end(std::string_view(begin, p - 2 - begin))) new_line();
        return;
    }
    int more = 0;
    p = whole_lines_end(p, end, lines_before_more() - 1, more);
    lines += more;
    const std::string_view sent =
        std::string_view(begin, p - begin)
            .substr(0, put_whole_lines(std::string_view(begin, p - begin), lines));
    if (output.graphics_mode) {
        follow_block_colours(s.colour, sent);
        output.current_colour = colour_sequence(s.colour);
    }
    s.index += static_cast<long>(sent.size());  // what did not go yet follows
}

// The next byte; an empty or failed read yields the Ctrl-Z that ends the file.
char next_byte(FileShow& s) {
    if (s.index >= s.count) {
        s.buffer[0] = ctrl_z;
        const long n = dos_read(s.handle, s.buffer, s.buffer_size);
        s.count = n > 0 ? n : 0;
        s.index = 0;
    }
    return static_cast<char>(s.buffer[s.index++]);
}

void read_loop(FileShow& s) {
    do {
        if (s.index < s.count && s.line.empty() && s.mode == 1 && whole_lines_possible()) {
            take_whole_lines(s);
            if (s.count == 0) break;  // stopped
        }
        const char c = next_byte(s);
        switch (c) {
            case '\r': break;
            case '\n': line_end(s); break;
            case ctrl_z:
                output_piece(s);
                s.count = 0;
                break;
            default: take_char(s, c); take_plain_run(s);
        }
    } while (s.count != 0);
}

// Blocks of up to 32 KiB, never more than a quarter of the largest free block.
std::uint32_t display_buffer_size() { return std::min(dos_maxavail() / 4, largest_buffer); }

// A display file that is there but cannot be read: the sysop learns which and why (error log
// and standard error), and the caller gets a line in place of a blank screen.
void tell_unreadable() {
    const FileFailure& failure = file_layer.last_failure;
    if (file_layer.last_dos_error == platform::dos_file_not_found) return;  // gone meanwhile
    Text<255> message = failed_file_text(failure);
    message += ": cannot be shown (";
    message += failure.reason;
    message += ")";
    call_rules.record_error(message.view());
    macros.param_3 = strip_directory(failure.name.view());
    macros.param_4 = failure.reason;
    call_rules.log_line("Can't show $3$ ($4$)", true);
}

void show_file(std::string_view path, int mode) {
    FileShow s;
    s.mode = mode;
    s.handle = dos_open(path, 0);
    if (s.handle == -1) {
        tell_unreadable();
        return;
    }
    send_default_colour();
    follow_colours(s.colour, output.current_colour.view());
    s.buffer_size = display_buffer_size();
    if (s.buffer_size < 1) {
        call_rules.log_line("Can't allocate DISPLAY_FILE buffer!", true);
        dos_close(s.handle);
        return;
    }
    dos_getmem(&s.buffer, s.buffer_size);
    read_loop(s);
    output_piece(s);
    dos_close(s.handle);
    dos_freemem(&s.buffer);
    call_rules.show_status(0);
    if (output.line_count >= cut_count) output.line_count = 1;
}

// --- translation -----------------------------------------------------------------------------

void trace_translation(const Text<255>& replacement) {
    if (!output.trace_on) return;
    std::string line = "[xlat: from=";
    line += keys.current_word.view();
    line += " to=";
    line += replacement.view();
    line += " ";
    line += keys.stacked_input.view();
    line += "]";
    trace_write_line(line);
}

// Reads the translation file until a line for this caller translates the current word.
// A line: minimum security level, answer word, replacement.
bool find_translation(std::string_view file, Text<255>& replacement) {
    TextFile f;
    bind_text_file(f, file);
    const int result = text_open_read(f);
    readbas.comment_char = ';';
    if (result != 0) return false;
    bool found = false;
    while (!found) {
        Text<255> line = read_text_line(f, 129);
        if (line == "\x1a") break;  // the end of the file
        clean_line(line);
        if (line.empty()) continue;
        const std::int16_t level = text_to_int(split_word(line));
        const Text<128> answer = split_word(line);
        if (host.security_level < level || answer != keys.current_word.view()) continue;
        trim_left(line);
        replacement = line;
        found = true;
    }
    text_close(f);
    return found;
}

// The current word through the translation file (or its language variant).
void translate_current_word(std::string_view name) {
    std::string file = std::string(name) + std::string(language_suffix());
    if (!dos_exists(file)) file = name;
    if (!dos_exists(file)) return;
    Text<255> replacement;
    if (!find_translation(file, replacement)) return;
    trace_translation(replacement);
    keys.current_word = replacement;
    if (!replacement.starts_with("DISP-")) return;
    replacement.erase(0, 5);
    const Text<128> requested = split_word(replacement);
    disp_request(requested);
    if (output.line_count >= stopped_count) press_enter();
    keys.current_word = replacement;
}

}  // namespace

void xlat(std::string_view name) {
    next_word();
    if (!keys.current_word.empty() && !name.empty()) translate_current_word(name);
    unget_word();
}

}  // namespace zorvane
