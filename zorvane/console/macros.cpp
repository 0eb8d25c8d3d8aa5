// Macro expansion. The macro table below is walked in its order; each name is looked for once,
// so a value inserted by one macro is searched only for the macros after it.
//
// Values taken from the caller's records (names, city, phones, dates, the speed fields of the
// call) are marked as literal while the text is expanded: no later macro is looked for inside
// them. A caller named "$DISP-x" therefore cannot blank the line that names him, and "$PLAY$"
// in a city field shows as typed. The door's own texts (parameter slots, board and sysop
// configuration, work names) keep the rescan, so a parameter of "$RED$Error" comes out red.
#include "zorvane/console/macros.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/call/run_record.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/door_record.h"
#include "zorvane/util/mbf.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace zorvane {

DOOR_RECORD MacroState macros;

bool conference_member(int conference) { return conference == 0; }

namespace {

constexpr std::size_t text_limit = 255;
constexpr int replace_limit = 10;

// The text under expansion, with a literal mark on every character that must not be searched.
struct Expansion {
    char chars[text_limit] = {};
    bool literal[text_limit] = {};
    std::size_t size = 0;

    std::string_view view() const { return {chars, size}; }

    // Leftmost occurrence of the name made only of searchable characters.
    std::size_t find(std::string_view name) const {
        for (std::size_t p = view().find(name); p != std::string_view::npos;
             p = view().find(name, p + 1)) {
            const bool* mark = literal + p;
            if (std::find(mark, mark + name.size(), true) == mark + name.size()) return p;
        }
        return std::string_view::npos;
    }

    // Replaces count characters at pos; whatever passes 255 characters is cut off the end.
    void replace(std::size_t pos, std::size_t count, std::string_view value, bool is_literal) {
        const std::size_t length = std::min(value.size(), text_limit - pos);
        const std::size_t tail = std::min(size - pos - count, text_limit - pos - length);
        std::memmove(chars + pos + length, chars + pos + count, tail);
        std::memmove(literal + pos + length, literal + pos + count, tail);
        if (length > 0) std::memcpy(chars + pos, value.data(), length);
        std::fill(literal + pos, literal + pos + length, is_literal);
        size = pos + length + tail;
    }

    // replace_all: up to 10 times the leftmost occurrence, searching from the start each time.
    void replace_all(std::string_view name, std::string_view value, bool is_literal) {
        for (int n = 0; n < replace_limit; ++n) {
            const std::size_t p = find(name);
            if (p == std::string_view::npos) return;
            replace(p, name.size(), value, is_literal);
        }
    }

    void remove_every(std::string_view name) {
        for (std::size_t p = find(name); p != std::string_view::npos; p = find(name))
            replace(p, name.size(), {}, false);
    }
};

using Value = std::optional<Text<128>>;  // empty: leave the name in the text

enum class Kind : std::uint8_t {
    text,       // the text, cut to 128
    field,      // a record field without trailing control characters and blanks
    number,     // decimal with thousands separators
    kilobytes,  // an MBF byte count in kilobytes with separators
    date,       // YYMMDD shown as MM-DD-YY
    saved,      // a heap text; the name stays when nothing was saved
    colour,     // an SGR sequence, empty without graphics
    action,     // acts once; every further occurrence is removed
    disp,       // "$DISP-": empties the whole text
    ifmember,   // "$IFMEMBER-n?": YES or "NO " after a conference test
    attribute,  // "@X" codes
};

// Where a value comes from: the door's own texts are searched for the later macros, values
// from the caller's records are inserted as they stand.
enum class Origin : std::uint8_t { door, caller };

struct Macro {
    std::string_view name;
    Kind kind;
    Origin origin;
    Value (*value)();
};

// --- value kinds ---------------------------------------------------------------------------

Text<128> number(std::string_view digits) { return insert_commas(Text<20>(digits)); }
Text<128> field(std::string_view f) { return Text<128>(trimmed_right(f)); }

Text<128> kilobytes(Field f) {
    Text<12> k = long_to_text(mbf_double_to_long(host.user_record.at(f)) / 1024);
    k += "k";
    return insert_commas(k);
}

Text<128> date(Field f) {
    const std::string_view d = host.user_record.text(f);
    Text<128> t;
    t += d.substr(2, 2);
    t += "-";
    t += d.substr(4, 2);
    t += "-";
    t += d.substr(0, 2);
    return t;
}

Value saved(const SavedText& s) {
    if (!s.saved()) return std::nullopt;
    return field(s.view());
}

Text<128> kilobyte_limit(std::uint16_t k) {
    if (host.pcboard_sys_image.word(sys_field::download_limit) == 32767) return "Unlimited";
    Text<20> t = word_to_text(k);
    t += "k";
    return number(t);
}

std::string_view sys_text(Field f) { return host.pcboard_sys_image.text(f); }
std::uint16_t user_word(Field f) { return host.user_record.uword(f); }

// "@", the system directory and the response-file name, with the separator the directory uses.
Text<128> response_file_argument() {
    const std::string_view dir = run.system_dir.view();
    const bool linux_path =
        dir.find('/') != std::string_view::npos && dir.find('\\') == std::string_view::npos;
    Text<128> t = "@";
    t += dir;
    t += linux_path ? "/$DOOR.NAM" : "\\$DOOR.NAM";
    return t;
}

Value minutes_left_stored() {
    return number(int_to_text(host.pcboard_sys_image.word(sys_field::minutes_left)));
}

template <int index>
Value colour() {
    return Text<128>(named_colour(index));
}

// --- actions -------------------------------------------------------------------------------

Value clear_screen_action() {
    output.line_count = 1;
    // The form feed goes first: a VT terminal takes it as a line feed, which must not move
    // the cursor off the home the clear left it at.
    Text<128> t("\f");
    t += clear_screen_sequence;
    return t;
}
Value clear_eol_action() { return Text<128>("\x1b[K"); }
Value nonstop_action() {
    output.line_count = non_stop_count;
    return Text<128>();
}
// The logoff screen never waits for the caller: it is shown to its end.
Value more_action() {
    if (!paging.logoff_screen) press_enter();
    return Text<128>();
}
Value none() { return std::nullopt; }

// --- the table, in the order of expansion --------------------------------------------------

constexpr Origin door = Origin::door;
constexpr Origin caller = Origin::caller;

const std::array<Macro, 68> macro_table = {{
    {"$2$", Kind::text, door, []() -> Value { return Text<128>(macros.param_2); }},
    {"$3$", Kind::text, door, []() -> Value { return Text<128>(macros.param_3); }},
    {"$4$", Kind::text, door, []() -> Value { return Text<128>(macros.param_4); }},
    {"$5W$", Kind::number, door, []() -> Value { return number(word_to_text(macros.param_5w)); }},
    {"$6W$", Kind::number, door, []() -> Value { return number(word_to_text(macros.param_6w)); }},
    {"$7L$", Kind::number, door, []() -> Value { return number(long_to_text(macros.param_7l)); }},
    {"$8S$", Kind::number, door,
     []() -> Value { return number(mbf_single_to_text(macros.param_8s)); }},
    {"$C$", Kind::field, caller,
     []() -> Value { return field(sys_text(sys_field::connect_speed)); }},
    {"$B$", Kind::field, caller, []() -> Value { return field(sys_text(sys_field::port_speed)); }},
    {"$N$", Kind::number, door,
     []() -> Value { return number(int_to_text(static_cast<std::int16_t>(com.port_number))); }},
    {"$R$", Kind::text, door, []() -> Value { return Text<128>(host.result_file); }},
    {"$@$", Kind::text, door, []() -> Value { return response_file_argument(); }},
    {"$FIRST$", Kind::text, caller, []() -> Value { return Text<128>(host.first_name); }},
    {"$SCRATCH$", Kind::text, door, []() -> Value { return Text<128>(host.scratch_name); }},
    {"$MAIL$", Kind::text, door, []() -> Value { return Text<128>(host.mail_name); }},
    {"$SYSOP$", Kind::saved, door, [] { return saved(host.board_setup.sysop_name); }},
    {"$NAME$", Kind::text, caller, []() -> Value { return Text<128>(host.full_name); }},
    {"$CONF$", Kind::number, caller,
     []() -> Value {
         return number(word_to_text(host.user_record.byte(user_field::conference_shown)));
     }},
    {"$TIME$", Kind::number, caller, minutes_left_stored},
    {"$NODE$", Kind::saved, door, [] { return saved(host.board_setup.node_id); }},
    {"$CONFNUM$", Kind::number, door,
     []() -> Value { return number(int_to_text(host.current_conference)); }},
    {"@BOARDNAME@", Kind::saved, door, [] { return saved(host.board_setup.board_name); }},
    {"@BYTELIMIT@", Kind::number, caller,
     []() -> Value {
         return kilobyte_limit(host.pcboard_sys_image.uword(sys_field::download_limit));
     }},
    {"@BYTESLEFT@", Kind::number, caller,
     []() -> Value { return kilobyte_limit(call_rules.download_k_left()); }},
    {"@CITY@", Kind::field, caller,
     []() -> Value { return field(host.user_record.text(user_field::city)); }},
    {"@DATAPHONE@", Kind::field, caller,
     []() -> Value { return field(host.user_record.text(user_field::data_phone)); }},
    {"@DAYBYTES@", Kind::kilobytes, caller,
     []() -> Value { return kilobytes(user_field::bytes_today); }},
    {"@DLBYTES@", Kind::kilobytes, caller,
     []() -> Value { return kilobytes(user_field::total_down); }},
    {"@DLFILES@", Kind::number, caller,
     []() -> Value { return number(word_to_text(user_word(user_field::downloads))); }},
    {"@EXPDATE@", Kind::date, caller, []() -> Value { return date(user_field::expiry_date); }},
    {"@FIRST@", Kind::text, caller, []() -> Value { return Text<128>(host.first_name); }},
    {"@HOMEPHONE@", Kind::field, caller,
     []() -> Value { return field(host.user_record.text(user_field::home_phone)); }},
    {"@INCONF@", Kind::text, door, []() -> Value { return Text<128>(); }},
    {"@LASTDATEON@", Kind::date, caller, []() -> Value { return date(user_field::last_date_on); }},
    {"@LASTTIMEON@", Kind::text, caller,
     []() -> Value { return Text<128>(host.user_record.text(user_field::last_time_on)); }},
    {"@NUMCALLS@", Kind::number, door, []() -> Value { return number(int_to_text(-1)); }},
    {"@NUMTIMESON@", Kind::number, caller,
     []() -> Value { return number(word_to_text(user_word(user_field::times_on))); }},
    {"@SECURITY@", Kind::number, caller,
     []() -> Value { return number(int_to_text(host.security_level)); }},
    {"@SYSDATE@", Kind::text, door, []() -> Value { return Text<128>(date_text()); }},
    {"@SYSTIME@", Kind::text, door, []() -> Value { return Text<128>(time_text()); }},
    {"@TIMELEFT@", Kind::number, caller, minutes_left_stored},
    {"@TIMELIMIT@", Kind::number, caller,
     []() -> Value {
         return number(word_to_text(host.pcboard_sys_image.uword(sys_field::time_allowed)));
     }},
    {"@TIMEUSED@", Kind::number, door,
     []() -> Value { return number(word_to_text(call_rules.minutes_used())); }},
    {"@UPBYTES@", Kind::kilobytes, caller,
     []() -> Value { return kilobytes(user_field::total_up); }},
    {"@UPFILES@", Kind::number, caller,
     []() -> Value { return number(word_to_text(user_word(user_field::uploads))); }},
    {"@USER@", Kind::text, caller, []() -> Value { return Text<128>(host.full_name); }},
    {"$LASTMSGNO$", Kind::number, door, []() -> Value { return number(long_to_text(0)); }},
    {"$MSGCOUNT$", Kind::number, door, []() -> Value { return number(long_to_text(0)); }},
    {"$YES$", Kind::text, door, []() -> Value { return Text<128>("YES"); }},
    {"$NO$", Kind::text, door, []() -> Value { return Text<128>("NO"); }},
    {"$DISP-", Kind::disp, door, none},
    {"$RED$", Kind::colour, door, colour<1>},
    {"$GREEN$", Kind::colour, door, colour<2>},
    {"$YELLOW$", Kind::colour, door, colour<3>},
    {"$BLUE$", Kind::colour, door, colour<4>},
    {"$MAGENTA$", Kind::colour, door, colour<5>},
    {"$CYAN$", Kind::colour, door, colour<6>},
    {"$WHITE$", Kind::colour, door, colour<7>},
    {"$GRAY$", Kind::colour, door, colour<8>},
    {"$DEFAULT$", Kind::colour, door, colour<0>},
    {"@CLS@", Kind::action, door, clear_screen_action},
    {"$CLREOL$", Kind::action, door, clear_eol_action},
    {"$NONSTOP$", Kind::action, door, nonstop_action},
    {"@MORE@", Kind::action, door, more_action},
    {"$IFMEMBER-", Kind::ifmember, door, none},
    {"$PLAY$", Kind::text, door, []() -> Value { return Text<128>(run.start_directory_display); }},
    {"@X", Kind::attribute, door, none},
    {"@EVENT@", Kind::text, door, []() -> Value { return Text<128>(host.board_setup.event_time); }},
}};

// --- the special kinds ---------------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first occurrence's number and terminator are taken out of the text (never out of a
// caller's value); every occurrence of the name then becomes the answer, or stays when the
// number is out of range.
void expand_ifmember(Expansion& x, std::size_t at, std::string_view name) {
    const std::size_t after = at + name.size();
    long n = 0;
    while (after < x.size && !x.literal[after] && is_digit(x.chars[after])) {
        if (n <= 100000) n = n * 10 + (x.chars[after] - '0');
        x.replace(after, 1, {}, false);
    }
    if (after < x.size && !x.literal[after]) x.replace(after, 1, {}, false);
    if (n < 0 || n > host.highest_conference) return;
    x.replace_all(name, conference_member(static_cast<int>(n)) ? "YES" : "NO ", false);
}

// Each pass turns the leftmost "@X" and its two digits (fewer at the end of the text or of
// the searchable run) into colour, with up to 10 further copies of the same code.
void expand_attributes(Expansion& x, std::string_view name) {
    for (std::size_t p = x.find(name); p != std::string_view::npos; p = x.find(name)) {
        std::size_t end = p + name.size();
        while (end < x.size && end < p + 4 && !x.literal[end]) ++end;
        const Text<4> code(x.view().substr(p, end - p));
        x.replace_all(code, attribute_colour(code), false);
    }
}

// Substitutes one macro; false when the whole text is gone and nothing more is to be done.
bool expand_one(Expansion& x, const Macro& m) {
    const std::size_t at = x.find(m.name);
    if (at == std::string_view::npos) return true;
    switch (m.kind) {
        case Kind::disp: x.size = 0; return false;
        case Kind::ifmember: expand_ifmember(x, at, m.name); return true;
        case Kind::attribute: expand_attributes(x, m.name); return true;
        default: break;
    }
    const Value value = m.value();
    if (!value) return true;
    const bool typed = m.name == "$3$" && macros.param_3_from_caller;
    x.replace_all(m.name, value->view(), m.origin == Origin::caller || typed);
    if (m.kind == Kind::action) x.remove_every(m.name);
    return true;
}

// A trace of a caller whose language is set shows texts beginning with "{" as they are.
bool kept_for_trace(const Text<255>& text) {
    return output.trace_on && sys_text(sys_field::language).front() != ' ' && text.starts_with("{");
}

}  // namespace

void expand_macros(Text<255>& text) {
    if (text.find('$') == std::string_view::npos && text.find('@') == std::string_view::npos)
        return;
    if (kept_for_trace(text)) return;
    Expansion x;
    x.size = text.size();
    std::memcpy(x.chars, text.data(), x.size);
    for (const Macro& m : macro_table)
        if (!expand_one(x, m)) break;
    text = x.view();
}

}  // namespace zorvane
