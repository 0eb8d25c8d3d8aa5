// Readers of the hosts' drop files. Each is a pure function of the file's bytes and names the
// line it refuses, so that the sysop can find the fault; numbers the door does not need are read
// leniently (a host that writes junk there loses nothing).
#include "zorvane/lifecycle/drop_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "zorvane/util/mbf.h"
#include "zorvane/util/strings.h"

namespace zorvane {

namespace {

// Lines are split at LF alone, so the CR of a CR LF pair is still at the end of the line and is
// cut here, as is Ctrl-Z, the DOS end-of-file mark.
bool cut_at_end(char c) { return c == ' ' || c == '\t' || c == '\0' || c == '\x1a' || c == '\r'; }

// The two ends differ on purpose of the tests: a NUL, CR or Ctrl-Z is cut only from the back. One
// at the front stays in the text, and a number behind it is then refused.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && cut_at_end(s.back())) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::optional<long> number(std::string_view s) { return drop_file_number(s); }

// Clamps while the value is still a long, so that the narrowing to int cannot change it; `low` and
// `high` are ints already.
int clamped(long n, int low, int high) { return static_cast<int>(std::clamp<long>(n, low, high)); }

// The file's lines, addressed 1-based; a missing line reads as empty.
class Lines {
public:
    // Keeps views into `bytes`, not copies: the file's bytes must outlive this object.
    explicit Lines(std::string_view bytes) : lines_(drop_file_lines(bytes)) {}
    int count() const { return static_cast<int>(lines_.size()); }
    std::string_view operator[](int n) const {
        return n >= 1 && n <= count() ? trimmed(lines_[static_cast<std::size_t>(n - 1)])
                                      : std::string_view();
    }
    // Copies the line, so that a `DropCaller` stays valid after the file's bytes are gone.
    std::string text(int n) const { return std::string((*this)[n]); }

private:
    std::vector<std::string_view> lines_;
};

// Reads numbers and remembers the first line that was not one.
class Numbers {
public:
    explicit Numbers(const Lines& l) : lines_(l) {}
    // A number the door depends on: junk is an error.
    long required(int line, const char* what, long low = std::numeric_limits<int>::min(),
                  long high = std::numeric_limits<int>::max()) {
        // A failure is recorded and 0 returned, so a parser reads on and tests `error` once,
        // before it hands out a caller. The default limits are those of int, which keeps the
        // parsers' casts to int lossless.
        std::optional<long> n = number(lines_[line]);
        if (!n || *n < low || *n > high) {
            fail(line, std::string(what) + (n ? " is out of range" : " is not a number"));
            return 0;
        }
        return *n;
    }
    // A number the door only shows: junk reads as 0.
    int lenient(int line) {
        // A negative number also becomes 0, and one above the int range becomes the largest int:
        // "-5" gives 0, "2400" gives 2400.
        return clamped(number(lines_[line]).value_or(0), 0, std::numeric_limits<int>::max());
    }
    void fail(int line, std::string what) {
        // Later failures are dropped, so the line reported depends on the order of the reads. The
        // parsers read the lines they require in ascending order, which makes it the first bad
        // line.
        if (!error) error = DropFileError{line, std::move(what)};
    }
    std::optional<DropFileError> error;

private:
    // A reference, so the `Lines` must be declared before the `Numbers` that reads from it, as
    // each parser does.
    const Lines& lines_;
};

DropFileRead failed(DropFileError e) { return DropFileRead{std::nullopt, std::move(e)}; }

// An empty file, or one with fewer lines than its reader needs; the error names the first line
// missing. `holds` is the form's name and the line counts it comes in.
std::optional<DropFileError> too_short(const Lines& l, int least, std::string_view holds) {
    if (l.count() == 0) return DropFileError{0, "is empty"};
    if (l.count() < least)
        return DropFileError{l.count() + 1, "is missing: a " + std::string(holds) +
                                                " lines, this one " + std::to_string(l.count())};
    return std::nullopt;
}

// MM/DD/YY, MM-DD-YY, MM/DD/YYYY or MM-DD-YYYY as YYMMDD; empty when it is none of them.
std::string yymmdd(std::string_view d) {
    // The length is tested first, which keeps the reads of `d[2]` and `d[5]` in range. Both
    // separators must be the same character, so "12/31-99" is refused.
    if ((d.size() != 8 && d.size() != 10) || (d[2] != '/' && d[2] != '-') || d[5] != d[2])
        return {};
    // Taking the year from the end serves both lengths: "12/31/99" and "12/31/1999" each give
    // "99", then "12" and "31", so "991231".
    std::string out{d.substr(d.size() - 2, 2)};
    out += d.substr(0, 2);
    out += d.substr(3, 2);
    for (char c : out)
        if (c < '0' || c > '9') return {};
    return out;
}

// DOOR32.SYS line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 and up richer graphics; some hosts
// write the word instead.
bool read_emulation(std::string_view e, DropCaller& c) {
    if (std::optional<long> n = number(e)) {
        if (*n < 0) return false;
        c.graphics = *n == 0 || *n == 2 ? 'N' : 'Y';
        return true;
    }
    if (same_ignoring_case(e, "ANSI") || same_ignoring_case(e, "RIP")) {
        c.graphics = 'Y';
    } else if (same_ignoring_case(e, "ASCII") || same_ignoring_case(e, "AVATAR") ||
               same_ignoring_case(e, "TTY")) {
        c.graphics = 'N';
    } else if (same_ignoring_case(e, "UTF-8") || same_ignoring_case(e, "UTF8")) {
        // UTF-8 counts as ANSI graphics as well; `utf8` is set by this word alone, not by a
        // number.
        c.graphics = 'Y';
        c.utf8 = true;
    } else {
        return false;
    }
    return true;
}

// DOOR.SYS line 20: GR graphics, NG none, 7E seven-bit.
char read_graphics(std::string_view g) {
    // There is no error here: an empty or unknown value is taken as no graphics.
    if (same_ignoring_case(g, "7E")) return '7';
    if (!g.empty() && ascii_upper(g.front()) == 'G') return 'Y';
    return 'N';
}

// "COM0:" (or "COM0", as some hosts write it) is a local session.
bool local_port(std::string_view p) {
    if (p.size() < 4 || !same_ignoring_case(p.substr(0, 3), "COM")) return false;
    std::string_view digits = p.substr(3);
    if (!digits.empty() && digits.back() == ':') digits.remove_suffix(1);
    // -1 stands for "no number", so that "COM:" is not mistaken for port 0. "COM0:" leaves "0" and
    // is local; "COM1:" is not.
    return number(digits).value_or(-1) == 0;
}

// DOOR.SYS lines 18 (seconds) and 19 (minutes): the seconds are exact where a host gives them,
// but some cap them at 32767, and some write a fixed number of minutes.
void read_door_sys_time(Numbers& n, DropCaller& c) {
    const long seconds = n.required(18, "seconds left");
    const long minutes = n.required(19, "minutes left");
    // Also returns for an error recorded before these two lines. The times then stay 0, which does
    // no harm since the parser refuses the file.
    if (n.error) return;
    // 32767 may be a cap rather than the real time, so it falls through to the minutes, as do 0
    // and negative seconds. Seconds of 3599 give 59 minutes; seconds of 32767 with 600 minutes
    // give 600 minutes and 36000 seconds.
    if (seconds > 0 && seconds < 32767) {
        c.seconds_left = static_cast<int>(seconds);
        c.minutes_left = static_cast<int>(seconds / 60);
    } else {
        c.minutes_left = clamped(minutes, 0, 32767);
        c.seconds_left = c.minutes_left * 60;
    }
}

bool yes(std::string_view s) { return !s.empty() && ascii_upper(s.front()) == 'Y'; }

// DOOR32.SYS line 4 of the hosts that put their own name and version there ("Synchronet BBS
// for Linux  Version 3.22a", "WWIV 5.9", "Mystic 1.10 A38", "Talisman v0.5-dev"); ENiGMA and
// Maximus put the board's name there.
constexpr std::string_view host_software_names[] = {"Synchronet ", "WWIV ", "Mystic ", "Talisman "};

// The names in the table end in a blank, so a board called "Mysticism" does not match "Mystic ".
// The comparison heeds case.
bool names_host_software(std::string_view id) {
    for (std::string_view h : host_software_names)
        if (id.starts_with(h)) return true;
    return false;
}

// DORINFO1.DEF gives a name as its first and last part on two lines; ENiGMA writes the name's
// first word on both.
std::string two_part_name(std::string_view first, std::string_view last) {
    // "Joe" on both lines gives "Joe", not "Joe Joe". Two empty parts give an empty name, which
    // `parse_dorinfo_def` refuses for the caller.
    if (last.empty() || last == first) return std::string(first);
    if (first.empty()) return std::string(last);
    return std::string(first) + " " + std::string(last);
}

// The digits a line starts with: "38400 BAUD,N,8,1" is 38400.
int leading_number(std::string_view s) {
    long n = 0;
    // On text without leading digits, or with a number too big for a long, `from_chars` leaves `n`
    // alone, so the result is 0.
    std::from_chars(s.data(), s.data() + s.size(), n);
    return clamped(n, 0, std::numeric_limits<int>::max());
}

}  // namespace

std::vector<std::string_view> drop_file_lines(std::string_view bytes) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        while (!line.empty() && cut_at_end(line.back())) line.remove_suffix(1);
        // Empty lines are kept, since the formats are addressed by line number and dropping one
        // would shift all that follow.
        out.push_back(line);
        // After a last line without LF, `end` is the size, so `start` passes it and the loop ends.
        start = end + 1;
    }
    // What follows the last line end is padding when it holds nothing but NULs and blanks.
    if (!out.empty() && out.back().empty() && bytes.back() != '\n') out.pop_back();
    // The views point into `bytes`. "A\r\n\x1a" gives one line, since the Ctrl-Z remainder is
    // dropped, while "A\n\n" gives two, the second one empty.
    return out;
}

std::optional<long> drop_file_number(std::string_view s) {
    s = trimmed(s);
    // `from_chars` takes a minus sign but not a plus, so the plus is cut by hand.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The number must fill the whole text and fit a long: " +15 " is 15, but "15 min" gives
    // nothing.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

DropFileRead parse_door32_sys(std::string_view bytes) {
    const Lines l(bytes);
    if (auto e = too_short(l, 11, "DOOR32.SYS has 11")) return failed(*e);
    DropCaller c;
    c.line_count = l.count();
    Numbers n(l);
    // The range is checked here, so later code can rely on 0, 1 or 2.
    c.comm_type = static_cast<int>(n.required(1, "comm type (0, 1 or 2)", 0, 2));
    c.handle = static_cast<int>(n.required(2, "comm handle", -1));
    c.baud = n.lenient(3);
    c.bbs_id = l.text(4);
    // A line that names the host's software leaves `board_name` empty, the sign that the file does
    // not give it; `bbs_id` keeps the text either way.
    if (!names_host_software(c.bbs_id)) c.board_name = c.bbs_id;
    // Junk, 0 or a missing number becomes user 1, not an error.
    c.user_number = clamped(n.lenient(5), 1, 65535);
    c.real_name = l.text(6);
    c.alias = l.text(7);
    c.security = static_cast<int>(n.required(8, "security level", 0, 65535));
    const long left = n.required(9, "time left");
    if (!read_emulation(l[10], c)) n.fail(10, "emulation is neither a number nor ANSI or ASCII");
    c.node = static_cast<int>(n.required(11, "node number", 0, 65535));
    if (n.error) return failed(*n.error);
    // One of the two names is enough, because `DropCaller::name` falls back to the real name when
    // the alias is empty.
    if (c.real_name.empty() && c.alias.empty()) return failed({6, "gives no caller name"});
    // WWIV writes the time left in seconds.
    const bool seconds = c.bbs_id.starts_with("WWIV");
    // The limit is 32767 minutes, 1966020 seconds, and a negative time becomes 0. A line of "90"
    // means 5400 seconds, or 90 seconds and so 1 minute when WWIV wrote it.
    c.seconds_left = clamped(seconds ? left : left * 60, 0, 32767 * 60);
    c.minutes_left = c.seconds_left / 60;
    return {c, {}};
}

DropFileRead parse_door_sys(std::string_view bytes) {
    const Lines l(bytes);
    if (auto e = too_short(l, 31, "DOOR.SYS has 31, 51 or 52")) return failed(*e);
    DropCaller c;
    c.line_count = l.count();
    Numbers n(l);
    c.local = local_port(l[1]);
    // DOOR.SYS has no comm type of its own, so a session that is not local is given type 2, the
    // socket; `handle` keeps its -1.
    c.comm_type = c.local ? 0 : 2;
    c.baud = n.lenient(2);
    c.node = static_cast<int>(n.required(4, "node number", 0, 65535));
    c.real_name = l.text(10);
    c.location = l.text(11);
    c.home_phone = l.text(12);
    c.data_phone = l.text(13);
    c.security = static_cast<int>(n.required(15, "security level", 0, 65535));
    c.times_on = n.lenient(16);
    // A date in no known form gives an empty string, the same as a date not given.
    c.last_date_on = yymmdd(l[17]);
    read_door_sys_time(n, c);
    c.graphics = read_graphics(l[20]);
    // An empty line leaves 0, which means not given; a line with text that is not a number from 0
    // to 255 refuses the file.
    if (!l[21].empty()) c.page_length = static_cast<int>(n.required(21, "page length", 0, 255));
    c.expert = yes(l[22]);
    c.user_number = clamped(n.lenient(26), 1, 65535);
    c.uploads = n.lenient(28);
    c.downloads = n.lenient(29);
    // The 31-line form ends before these fields; the sysop name and alias then stay empty, and the
    // real name serves as the caller's name.
    if (l.count() >= 36) {
        c.sysop_name = l.text(35);
        c.alias = l.text(36);
    }
    // Without a value the optional stays unset, which keeps "no minute bank" apart from a bank of
    // 0. A negative balance is accepted.
    if (l.count() >= 42 && !l[42].empty())
        c.minute_bank =
            static_cast<int>(n.required(42, "minute bank", std::numeric_limits<int>::min()));
    if (l.count() >= 50) c.comment = l.text(50);
    if (n.error) return failed(*n.error);
    if (c.real_name.empty() && c.alias.empty()) return failed({10, "gives no caller name"});
    return {c, {}};
}

DropFileRead parse_dorinfo_def(std::string_view bytes) {
    const Lines l(bytes);
    // Synchronet writes 12 lines, the others 13 (line 13, the FOSSIL switch, means nothing
    // on Linux).
    if (auto e = too_short(l, 12, "DORINFO1.DEF has 12 or 13")) return failed(*e);
    DropCaller c;
    c.line_count = l.count();
    Numbers n(l);
    c.board_name = l.text(1);
    c.sysop_name = two_part_name(l[2], l[3]);
    // Comparing an empty optional with 0 gives false, so a junk or empty port line is not taken
    // for a local session.
    c.local = local_port(l[4]) || number(l[4]) == 0;  // COM0, or 0 (ENiGMA)
    c.comm_type = c.local ? 0 : 2;
    c.baud = leading_number(l[5]);
    c.real_name = two_part_name(l[7], l[8]);
    c.location = l.text(9);
    // 0 none, 1 ANSI (Synchronet) or IBM characters, 2 ANSI colour (ENiGMA): above 0 is ANSI.
    c.graphics = n.required(10, "graphics (0, 1 or 2)", 0) > 0 ? 'Y' : 'N';
    c.security = static_cast<int>(n.required(11, "security level", 0, 65535));
    // A negative time becomes 0, while text that is not a number is an error. The upper limit
    // keeps the seconds worked out below within an int.
    c.minutes_left = clamped(n.required(12, "minutes left"), 0, 32767);
    c.seconds_left = c.minutes_left * 60;
    if (n.error) return failed(*n.error);
    if (c.real_name.empty()) return failed({7, "gives no caller name"});
    return {c, {}};
}

// Tells the forms apart by size first, which also guarantees that byte 128 exists when it is read.
// The ASCII digits differ from a binary flag of 0 or 1, so a 144-byte file with the binary flag is
// `extended`.
PcboardSysForm pcboard_sys_form(std::string_view bytes) {
    if (bytes.size() <= 128) return PcboardSysForm::classic;
    if (bytes.size() == 144 && (bytes[128] == '0' || bytes[128] == '1'))
        return PcboardSysForm::wwiv;
    return PcboardSysForm::extended;
}

namespace {

// USERS.SYS: a 40-byte header, then the fixed record (strings NUL-terminated).
constexpr std::size_t users_header = 40;
// Covers all the offsets read below, the last being four bytes at 192. With the header it makes
// the 258 bytes that the error text names.
constexpr std::size_t users_fixed_record = 218;

// `offset` counts from the start of the record, after the header, and `width` includes the
// terminating NUL: the name takes 26 bytes here and goes into a field of 25.
struct UsersText {
    std::size_t offset, width;
    Field into;
};
constexpr UsersText users_texts[] = {
    {0, 26, {0, 25}},  // name
    {26, 25, user_field::city},
    {51, 13, user_field::password},
    {64, 14, user_field::data_phone},
    {78, 14, user_field::home_phone},
    {118, 31, user_field::comment1},
    {149, 31, user_field::comment2},
};

// Reads a little-endian number from its highest byte down: the bytes 34 12 (hex) give 12, then
// 1234. The cast to unsigned keeps a byte above 7F from being sign-extended. The caller must see
// that `at + width` lies within the record.
std::uint32_t little(std::string_view rec, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(rec[at + static_cast<std::size_t>(i)]);
    return v;
}

std::string_view c_string(std::string_view rec, std::size_t at, std::size_t width) {
    std::string_view s = rec.substr(at, width);
    // A field with no NUL is taken at its full width, because `find` then gives npos.
    return s.substr(0, s.find('\0'));
}

}  // namespace

UsersSysRead parse_users_sys(std::string_view bytes) {
    // The one size check for the whole function: the fixed offsets below are read without further
    // tests.
    if (bytes.size() < users_header + users_fixed_record)
        return {std::nullopt, 0, {0, "is shorter than a USERS.SYS header and record (258 bytes)"}};
    const std::string_view rec = bytes.substr(users_header);
    UserRecord u;
    for (const UsersText& t : users_texts) u.set_text(t.into, c_string(rec, t.offset, t.width));
    u.set_text(user_field::expert, rec[100] ? "Y" : "N");
    // The user record has only a byte for the security level, so the full signed value is returned
    // beside it: a level of 300 is stored as 255 and returned as 300.
    const auto security = static_cast<std::int16_t>(little(rec, 105, 2));
    u.set_byte(user_field::security_level,
               static_cast<std::uint8_t>(std::clamp<int>(security, 0, 255)));
    u.set_word(user_field::times_on, static_cast<std::int16_t>(little(rec, 107, 2)));
    u.set_byte(user_field::page_length, static_cast<std::uint8_t>(rec[109]));
    u.set_word(user_field::uploads, static_cast<std::int16_t>(little(rec, 110, 2)));
    u.set_word(user_field::downloads, static_cast<std::int16_t>(little(rec, 112, 2)));
    std::uint8_t mbf[8];
    // The record holds these totals as eight-byte MBF doubles, so they are converted into a buffer
    // and copied in at the field's offset. The same buffer serves all three.
    real_to_mbf_double(little(rec, 114, 4), mbf);
    std::copy(mbf, mbf + 8, u.bytes + user_field::bytes_today.offset);
    real_to_mbf_double(little(rec, 188, 4), mbf);
    std::copy(mbf, mbf + 8, u.bytes + user_field::total_down.offset);
    real_to_mbf_double(little(rec, 192, 4), mbf);
    std::copy(mbf, mbf + 8, u.bytes + user_field::total_up.offset);
    // The two dates are not taken from USERS.SYS; they are filled with zeros instead.
    u.set_text(user_field::last_date_on, "000000");
    u.set_text(user_field::expiry_date, "000000");
    return {u, security, {}};
}

namespace {

// The result says whether the word was understood, not what the flag is. The comma expressions set
// `out` and then return true, even where `out` becomes false; an unknown word leaves `out` as it
// was.
bool read_flag(std::string_view v, bool& out) {
    if (same_ignoring_case(v, "yes") || same_ignoring_case(v, "on") || v == "1")
        return out = true, true;
    if (same_ignoring_case(v, "no") || same_ignoring_case(v, "off") || v == "0")
        return out = false, true;
    return false;
}

// `out` is written only when the value is accepted, so a refused one leaves the default in place.
bool read_int(std::string_view v, int& out, int low, int high) {
    std::optional<long> n = number(v);
    if (!n || *n < low || *n > high) return false;
    out = static_cast<int>(*n);
    return true;
}

// HH:MM in digits only, as the event clock reads it.
bool valid_time(std::string_view t) {
    // The exact length comes first and keeps the indexing in range. It also makes leading zeros
    // compulsory: "07:30" passes, "7:30" does not, and "24:00" fails on the hour.
    if (t.size() != 5 || t[2] != ':') return false;
    for (std::size_t i : {0u, 1u, 3u, 4u})
        if (t[i] < '0' || t[i] > '9') return false;
    return (t[0] - '0') * 10 + (t[1] - '0') < 24 && (t[3] - '0') * 10 + (t[4] - '0') < 60;
}

// Returns false for an unknown name and for a bad value alike. Some settings are stored before
// they are checked, so `d` may hold a bad value after false; `parse_host_defaults` then discards
// it. When a name is repeated, the last line wins.
bool apply_setting(HostDefaults& d, std::string_view key, std::string_view v) {
    const std::string value(v);
    if (same_ignoring_case(key, "board_name")) return d.board_name = value, true;
    if (same_ignoring_case(key, "sysop_name")) return d.sysop_name = value, true;
    if (same_ignoring_case(key, "caller_log"))
        return d.caller_log = same_ignoring_case(v, "none") ? "" : value, true;
    if (same_ignoring_case(key, "logoff_display")) return d.logoff_display = value, true;
    if (same_ignoring_case(key, "security_list")) return d.security_list = value, true;
    if (same_ignoring_case(key, "node_status")) return d.node_status_file = value, true;
    if (same_ignoring_case(key, "default_colour"))
        return d.default_colour = value, !value.empty() && value.size() <= 12;
    if (same_ignoring_case(key, "multi_node")) return read_flag(v, d.multi_node);
    if (same_ignoring_case(key, "allow_all_chars")) return read_flag(v, d.allow_all_chars);
    if (same_ignoring_case(key, "keyboard_timeout"))
        return read_int(v, d.keyboard_timeout, 0, 32767);
    if (same_ignoring_case(key, "event_margin")) return read_int(v, d.event_margin, 0, 32767);
    // An empty value is valid and means no event.
    if (same_ignoring_case(key, "event")) return d.event_time = value, v.empty() || valid_time(v);
    if (same_ignoring_case(key, "write_back")) return read_flag(v, d.write_back);
    // The call to `with_node` only checks the braces here, so the node passed does not matter. An
    // empty value is refused: to keep the default, the line must be left out.
    if (same_ignoring_case(key, "lastus_file"))
        return d.lastus_file = value, !value.empty() && with_node(value, 0).has_value();
    return false;
}

}  // namespace

std::optional<std::string> with_node(std::string_view path, int node) {
    char task[16];
    // At least two digits, more when needed: node 10 gives "0a" and node 300 gives "12c". The
    // buffer has room for the eight digits of a 32-bit value.
    std::snprintf(task, sizeof task, "%02x", static_cast<unsigned>(node));
    std::string out;
    for (std::size_t at = 0; at < path.size();) {
        // Only an opening brace is special; a '}' without one is copied as it stands. For node 31,
        // "lastus{task}.bbs" becomes "lastus1f.bbs".
        if (path[at] != '{') {
            out += path[at++];
            continue;
        }
        const std::size_t end = path.find('}', at);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view name = path.substr(at + 1, end - at - 1);
        if (name == "task")
            out += task;
        else if (name == "node")
            out += std::to_string(node);
        else
            return std::nullopt;
        at = end + 1;
    }
    return out;
}

std::optional<DropFileError> parse_setting_lines(std::string_view bytes,
                                                 const SettingLineApply& apply) {
    const std::vector<std::string_view> lines = drop_file_lines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // The comment is cut before the line is split, and there is no quoting, so a value cannot
        // contain '#' or ';'.
        line = line.substr(0, line.find_first_of("#;"));
        line = trimmed(line);
        if (line.empty()) continue;
        // Counts blank and comment lines too, since `drop_file_lines` keeps them, so it matches
        // the line number an editor shows.
        const int number = static_cast<int>(i + 1);
        // Splits at the first '=', so the value may contain more of them: "a = b=c" gives the name
        // "a" and the value "b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return DropFileError{number, "is not \"name = value\""};
        const std::string_view key = trimmed(line.substr(0, eq));
        const std::string_view value = trimmed(line.substr(eq + 1));
        // Stops at the first refusal; the lines before it have been applied already, so the caller
        // must discard or tolerate a half-filled result.
        if (!apply(key, value, number))
            return DropFileError{number, "has an unknown name or a bad value: " + std::string(key)};
    }
    return std::nullopt;
}

HostDefaultsRead parse_host_defaults(std::string_view bytes) {
    HostDefaults d;
    int write_back_line = 0;
    const std::optional<DropFileError> error =
        parse_setting_lines(bytes, [&](std::string_view key, std::string_view v, int number) {
            // Remembers where the setting stood, for the check after the loop. With repeated lines
            // it is the last one, whose value is also the one in force.
            if (same_ignoring_case(key, "write_back")) write_back_line = number;
            return apply_setting(d, key, v);
        });
    if (error) return {std::nullopt, *error};
    // Checked once the whole file is read, so the order of the two settings does not matter.
    // `write_back` is true unless a line turns it off, so `write_back_line` holds a real line
    // number here.
    if (!d.write_back && !d.lastus_file.empty())
        return {std::nullopt,
                {write_back_line, "says write_back = no, yet lastus_file names a file to write"}};
    return {d, {}};
}

}  // namespace zorvane
