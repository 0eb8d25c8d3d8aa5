// Making a board: PCBOARD.DAT, the user file, PCBOARD.SYS, the game's settings, display
// files, the node status file, the file-security list, the translation file, the caller log.
// Reading it back: the paths PCBOARD.DAT names, PCBOARD.SYS and user records.
#include "tools/hostsim/board.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "game/door_files.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/util/mbf.h"
#include "zorvane/util/strings.h"

namespace hostsim {

namespace fs = std::filesystem;
using zorvane::Field;
using zorvane::PcboardSys;
using zorvane::UserRecord;
namespace sf = zorvane::sys_field;
namespace uf = zorvane::user_field;
namespace nf = zorvane::node_field;

namespace {

// Builds a complete board directory from seed data and reads parts of such a directory back.
// make_board turns the seed table into user records, applies the options to the caller's record,
// derives the logon record from it and hands both to board_files, whose name and content pairs are
// written in order. read_board goes the other way: it takes fixed lines of PCBOARD.DAT and maps
// them to Linux paths, which read_user then needs to find a record. Line numbers, record sizes and
// the 1-based user number must agree between the two halves.
constexpr int pcboard_dat_lines = 125;
constexpr std::uint16_t unlimited_download = 0x7FFF;

// --- small helpers -------------------------------------------------------------------------

std::tm local_time(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string yymmdd(std::time_t t) {
    const std::tm tm = local_time(t);
    char s[40];
    // tm_year counts from 1900 and tm_mon from 0: 5 March 2024 is 124, 2 and 5, giving "240305".
    std::snprintf(s, sizeof s, "%02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
    return s;
}

std::string hh_mm(const std::tm& tm) {
    char s[40];
    std::snprintf(s, sizeof s, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return s;
}

// Both texts are two characters long, so they exactly fill two-byte fields such as those at
// offsets 117 and 119 of PCBOARD.SYS.
std::string flag(bool on) { return on ? "-1" : " 0"; }

bool write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing before the test pushes buffered bytes out, so a full disk met at that point also
    // counts as a failure.
    out.close();
    if (out) return true;
    std::fprintf(stderr, "hostsim: cannot write %s\n", path.c_str());
    return false;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void set_mbf(UserRecord& u, Field f, double value) {
    zorvane::real_to_mbf_double(value, u.bytes + f.offset);
}

// --- the users -----------------------------------------------------------------------------

struct UserSeed {
    const char* name;
    const char* city;
    const char* password;
    const char* phone;
    int days_since_last_on;
    const char* last_time_on;
    char expert;
    int security;
    int times_on;
    int page_length;
    int uploads, downloads;
    double bytes_today;
    const char* comment1;
    const char* comment2;
    int minutes_today;
    const char* expiry;  // YYMMDD; "000000" never expires
    int expired_level;
    double total_down, total_up;
};

// clang-format off
constexpr UserSeed user_seeds[user_count] = {
    {"SAM SYSOP", "Anytown, US", "SYSOP", "555-555-0100", 0, "08:15", 'Y', 110, 250, 23, 40,
     12, 0.0, "Runs this board", "", 30, "000000", 0, 1048576.0, 4194304.0},
    {"MARY JONES", "Riverside, US", "RIVER", "555-555-0142", 3, "19:40", 'N', 20, 57, 23, 3,
     18, 20480.0, "Likes the lottery", "Calls in the evening", 12, "991231", 10, 734003.0,
     51200.0},
    {"ALEX NEWCOMER", "Hilltop, US", "NEWBIE", "555-555-0177", 40, "21:05", 'N', 15, 2, 24, 0,
     1, 0.0, "Subscription ran out", "", 0, "050101", 5, 2048.0, 0.0},
    {"PAT REGULAR", "Lakeside, US", "LAKES", "555-555-0123", 1, "12:30", 'Y', 30, 310, 24, 55,
     140, 102400.0, "Plays High/Low", "", 45, "000000", 0, 9437184.0, 3145728.0},
};
// clang-format on

UserRecord make_user(const UserSeed& s, int n, std::time_t now) {
    UserRecord u;
    u.set_text(uf::name, s.name);
    u.set_text(uf::city, s.city);
    u.set_text(uf::password, s.password);
    u.set_text(uf::data_phone, s.phone);
    u.set_text(uf::home_phone, s.phone);
    // Days are subtracted as 86400 seconds, so 3 days take off 259200. The dates in the records
    // therefore move along with the day the board is made.
    u.set_text(uf::last_date_on, yymmdd(now - 86400L * s.days_since_last_on));
    u.set_text(uf::last_time_on, s.last_time_on);
    u.set_byte(uf::expert, static_cast<std::uint8_t>(s.expert));
    u.set_text(Field{99, 1}, "Z");  // transfer protocol
    u.set_text(Field{100, 1}, " ");
    u.set_text(uf::a_date, yymmdd(now - 86400L * (s.days_since_last_on + 7)));
    u.set_byte(uf::security_level, static_cast<std::uint8_t>(s.security));
    u.set_word(uf::times_on, static_cast<std::int16_t>(s.times_on));
    u.set_byte(uf::page_length, static_cast<std::uint8_t>(s.page_length));
    u.set_word(uf::uploads, static_cast<std::int16_t>(s.uploads));
    u.set_word(uf::downloads, static_cast<std::int16_t>(s.downloads));
    set_mbf(u, uf::bytes_today, s.bytes_today);
    u.set_text(uf::comment1, s.comment1);
    u.set_text(uf::comment2, s.comment2);
    u.set_word(uf::minutes_today, static_cast<std::int16_t>(s.minutes_today));
    u.set_text(uf::expiry_date, s.expiry);
    u.set_byte(uf::expired_level, static_cast<std::uint8_t>(s.expired_level));
    u.set_byte(uf::last_conference, 0);
    u.set_byte(Field{193, 1}, 0x01);  // conference 0 joined
    set_mbf(u, uf::total_down, s.total_down);
    set_mbf(u, uf::total_up, s.total_up);
    u.set_text(Field{224, 1}, " ");  // not marked for deletion
    // last message read in each conference, 4-byte reals
    zorvane::real_to_mbf_single(100.0 + 17 * n, u.bytes + 225);
    u.set_byte(uf::conference_shown, 0);
    u.set_byte(uf::work_number, static_cast<std::uint8_t>(n));
    u.set_word(uf::extra_download_k, 0);
    u.set_word(uf::last_conference_word, 0);
    return u;
}

// --- PCBOARD.DAT ---------------------------------------------------------------------------

// A file of the board as PCBOARD.DAT names it: C:\NAME (C: mapped to DIR) or a Linux path.
std::string board_name(const std::string& dir, const BoardOptions& o, const std::string& name) {
    return o.dos_paths ? "C:\\" + name : (fs::path(dir) / name).string();
}

struct DatLine {
    // Counts from 1, as the lines of the file do; pcboard_dat subtracts one to get the index.
    int line;
    std::string value;
};

std::vector<std::string> pcboard_dat(const std::string& dir, const BoardOptions& o) {
    const bool multi = !o.node.empty();
    const std::string event = o.event.empty() ? "00:00" : o.event;
    const std::vector<DatLine> lines = {
        {1, "Board configuration 14.0 by hostsim"},
        {2, "Sam Sysop"},
        {3, "SECRET"},                // sysop password (hostsim's)
        {5, "-1"},                    // LOCAL runs use graphics
        {6, board_name(dir, o, "")},  // home directory (hostsim's)
        {29, board_name(dir, o, "USERS")},
        {30, board_name(dir, o, "CALLER")},
        {33, board_name(dir, o, "FSEC")},
        {41, board_name(dir, o, "NODES")},
        {47, board_name(dir, o, "LOGOFF")},
        {52, "COM1"},
        {53, "19200"},  // port speed (hostsim's)
        {55, "ATZ"},    // modem reset (hostsim's)
        {56, "ATH1M0"},
        {57, flag(false)},
        {61, flag(false)},
        {71, flag(false)},
        {78, flag(false)},
        {81, flag(true)},
        {82, flag(false)},
        {89, std::to_string(o.keyboard_timeout)},
        {90, flag(multi)},
        {91, multi ? o.node : "1"},
        {93, "30"},
        {94, board_title},
        {96, "ZIP"},
        {97, "Hello $FIRST$, this is the sysop speaking."},
        {98, "One moment please, I am checking something."},
        {99, "Time to say goodbye - see you next call!"},
        {100, "Please keep it friendly on this board."},
        {108, "0"},  // highest conference (hostsim's)
        {110, "37"},
        {111, "0"},
        {112, flag(!o.event.empty())},
        {113, event},
        {114, std::to_string(o.event_margin)},
        {116, flag(false)},
        {119, std::to_string(o.printer)},
    };
    // Lines that are not in the table start as " 0", the same text flag(false) gives.
    std::vector<std::string> out(pcboard_dat_lines, " 0");
    for (const DatLine& l : lines) out[static_cast<std::size_t>(l.line - 1)] = l.value;
    // These six lines have to be empty instead of " 0". Running after the table, the loop would
    // also wipe an entry added there for 101..106.
    for (int macro = 101; macro <= 106; ++macro) out[static_cast<std::size_t>(macro - 1)] = "";
    return out;
}

// --- the other files -------------------------------------------------------------------------

// The default settings as the game itself writes them: the values, an empty line, the help
// block.
std::string node_status(const BoardOptions& o, const std::string& caller, const char* city) {
    // atoi gives 0 for text that is not a number, and then no record below is marked as this node;
    // a node above 3 has the same result.
    const int this_node = o.node.empty() ? 1 : std::atoi(o.node.c_str());
    std::string out;
    for (int n = 1; n <= 3; ++n) {
        zorvane::NodeRecord r;
        const bool mine = n == this_node;
        // The neighbour is node 2, or node 1 when this node is 2. For node 3 the statuses come out
        // as blank, "A", "D"; for node 1 as "D", "A", blank.
        const bool other = !mine && n == (this_node == 2 ? 1 : 2);
        r.set_text(nf::status, mine ? "D" : other ? "A" : " ");
        r.set_text(nf::number, mine || other ? std::to_string(n) : "");  // as hosts write it
        r.set_text(nf::name, mine ? caller : other ? "PAT REGULAR" : "");
        r.set_text(nf::city, mine ? city : other ? "Lakeside, US" : "");
        out.append(reinterpret_cast<const char*>(r.bytes), sizeof r.bytes);
    }
    return out;
}

struct BoardFile {
    std::string name;
    std::string content;
};

std::vector<BoardFile> board_files(const std::string& dir, const BoardOptions& o,
                                   const std::vector<UserRecord>& users, const PcboardSys& sys) {
    const UserSeed& caller = user_seeds[o.user - 1];
    std::string user_file;
    // Record order is the user number: read_user finds user n by offset alone, so nothing may come
    // between records.
    for (const UserRecord& u : users)
        user_file.append(reinterpret_cast<const char*>(u.bytes), sizeof u.bytes);
    std::vector<BoardFile> files = {
        {"PCBOARD.DAT", kairon::crlf_text(pcboard_dat(dir, o))},
        {"USERS", user_file},
        {"PCBOARD.SYS", std::string(reinterpret_cast<const char*>(sys.bytes), sizeof sys.bytes)},
        {settings_file_name, kairon::default_settings_text()},
        {"MAIN.M", kairon::crlf_text(kairon::menu_display_lines())},
        {"MAIN.MG", kairon::crlf_text(kairon::graphics_menu_display_lines())},
        {"LOGOFF", kairon::crlf_text({"", ";Thank you for calling, $FIRST$!",
                                      "Come back soon to @BOARDNAME@.", ""})},
        {"NEWS", kairon::crlf_text({"Board news: the games are open every night."})},
        {"ZORCHAT", kairon::crlf_text({"The sysop would like to chat with you."})},
        {"ZORREQ", kairon::crlf_text({"Press (P) at the menu to page the sysop back."})},
        {"NODES", node_status(o, caller.name, caller.city)},
        {"FSEC", kairon::crlf_text({"# directory, file pattern, lowest level, password", ",NEWS,0,",
                                    ",*.ZIP,20,SECRET"})},
        {"ZORXMORE",
         kairon::crlf_text({"; answers at the More prompt and what they become",
                            "; level  answer  replacement", "0 STOP N", "0 NEWS DISP-NEWS"})},
        {"CALLER", ""},
    };
    if (!o.node.empty()) files.push_back({"CALLER" + o.node, ""});
    return files;
}

bool board_exists(const fs::path& dir) {
    std::error_code ec;
    // Either file is enough to mark a board. With an error code, exists returns false instead of
    // throwing, so a failed lookup counts as no board.
    return fs::exists(dir / "PCBOARD.DAT", ec) || fs::exists(dir / "PCBOARD.SYS", ec);
}

std::vector<std::string> read_lines(const std::string& content) {
    std::vector<std::string> lines;
    std::istringstream in(content);
    for (std::string l; std::getline(in, l);) {
        // Takes off the CR that getline leaves from a CR LF ending. Empty lines stay in the list,
        // because lines are found by number.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// The Linux path of a name from PCBOARD.DAT; a drive letter maps through ZORDRIVE_X, which
// is set to DIR when the board was made with DOS paths and nobody set it.
std::string linux_path(const std::string& dir, const std::string& name, bool* dos) {
    // A drive name needs a letter and a colon: "C:\USERS" qualifies, "/srv/USERS" and an empty
    // name do not. The flag is set to true here and left alone otherwise, so several calls can
    // share it.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        *dos = true;
        const std::string var =
            std::string("ZORDRIVE_") +
            static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        // The last argument 0 keeps a value that is already set. The environment belongs to the
        // whole process, so the setting outlives this call, and it has to be there before
        // map_dos_name runs.
        setenv(var.c_str(), dir.c_str(), 0);
    }
    std::string mapped = zorvane::platform::map_dos_name(name);
    // A relative result is taken from the board's directory, not the current one; an empty result
    // stays empty.
    if (!mapped.empty() && mapped.front() != '/') mapped = (fs::path(dir) / mapped).string();
    return mapped;
}

}  // namespace

PcboardSys logon_record(const UserRecord& user, int n, const BoardOptions& o) {
    // One clock reading serves the minute, the time text and the date, so they cannot disagree
    // across a minute or midnight.
    const std::time_t now = std::time(nullptr);
    const std::tm tm = local_time(now);
    const std::string name(zorvane::trimmed_right(user.text(uf::name)));
    // "MARY JONES" gives "MARY". Without a space, find returns npos and the whole name is taken.
    const std::string first = name.substr(0, name.find(' '));
    PcboardSys s;
    // Bytes that no setter below reaches stay blank, whatever a new PcboardSys holds.
    std::fill(std::begin(s.bytes), std::end(s.bytes), static_cast<std::uint8_t>(' '));
    s.set_text(sf::display_switch, "-1");
    s.set_text(sf::printer_switch, flag(o.printer > 0));
    s.set_text(sf::page_bell, "-1");
    s.set_text(sf::alarm_switch, "-1");
    s.set_text(sf::sysop_next, " ");
    s.set_text(sf::error_correction, flag(!o.local_speed));
    s.set_byte(sf::graphics, static_cast<std::uint8_t>(o.graphics));
    s.set_text(sf::port_speed, "19200");
    s.set_text(sf::connect_speed, o.local_speed ? "Local" : o.connect_speed);
    s.set_word(sf::user_number, static_cast<std::int16_t>(n));
    s.set_text(sf::first_name, first);
    s.set_text(Field{40, 12}, std::string(zorvane::trimmed_right(user.text(uf::password))));
    // Minutes since midnight: 19:40 is 19 * 60 + 40 = 1180, and the highest value, 1439, fits the
    // word.
    s.set_word(sf::logon_minute, static_cast<std::int16_t>(tm.tm_hour * 60 + tm.tm_min));
    s.set_word(sf::prior_minutes, 0);
    s.set_text(sf::logon_time, hh_mm(tm));
    s.set_word(sf::time_allowed, static_cast<std::int16_t>(o.time_allowed));
    // Of the seeds, the first with level 110 passes and gets 32767; the others get 2048. A
    // security option of 100 or more has the same effect, as make_board has already put it in the
    // record.
    const bool sysop = user.byte(uf::security_level) >= 100;
    s.set_word(sf::download_limit, static_cast<std::int16_t>(sysop ? unlimited_download : 2048));
    s.set_word(Field{65, 2}, 0);            // conference of the call
    s.set_text(Field{67, 6}, yymmdd(now));  // date of the logon
    s.set_text(Field{73, 3}, "N Y");        // chat, expert and protocol choices
    s.set_word(sf::event_adjustment, 0);
    s.set_word(sf::credit, 0);
    s.set_text(sf::language, o.language);
    s.set_text(sf::full_name, name);
    s.set_word(sf::minutes_left, static_cast<std::int16_t>(o.time_allowed));
    s.set_byte(sf::node_number,
               static_cast<std::uint8_t>(o.node.empty() ? 1 : std::atoi(o.node.c_str())));
    s.set_text(Field{112, 5}, o.event.empty() ? "00:00" : o.event);
    s.set_text(Field{117, 2}, flag(!o.event.empty()));
    s.set_text(Field{119, 2}, flag(false));  // event may slide
    // Four bytes at 121 to 124, filling the gap between the two-byte flag at 119 and the one-byte
    // field at 125.
    zorvane::real_to_mbf_single(0.0, s.bytes + 121);
    s.set_text(Field{125, 1}, o.local_speed ? "0" : "1");
    return s;
}

bool make_board(const std::string& dir_text, const BoardOptions& o) {
    if (o.user < 1 || o.user > user_count) {
        std::fprintf(stderr, "hostsim: --user must be 1..%d\n", user_count);
        return false;
    }
    std::error_code ec;
    fs::create_directories(dir_text, ec);
    // Made absolute so that the paths written into PCBOARD.DAT still hold when the reader runs in
    // another directory.
    const fs::path dir = fs::absolute(dir_text).lexically_normal();
    if (ec || !fs::is_directory(dir)) {
        std::fprintf(stderr, "hostsim: cannot make the directory %s\n", dir_text.c_str());
        return false;
    }
    if (board_exists(dir) && !o.force) {
        std::fprintf(stderr, "hostsim: %s already holds a board (use --force to replace it)\n",
                     dir.c_str());
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::vector<UserRecord> users;
    for (int n = 1; n <= user_count; ++n) users.push_back(make_user(user_seeds[n - 1], n, now));
    // A reference into the vector: no record may be added after this, as growth would move the
    // elements.
    UserRecord& caller = users[static_cast<std::size_t>(o.user - 1)];
    // Level and page length have to be changed before logon_record runs, since the download limit
    // comes from the level in the record.
    if (o.security) caller.set_byte(uf::security_level, static_cast<std::uint8_t>(*o.security));
    if (o.page_length) caller.set_byte(uf::page_length, static_cast<std::uint8_t>(*o.page_length));
    const PcboardSys sys = logon_record(caller, o.user, o);
    std::string dir_name = dir.string();
    if (dir_name.size() > 1 && dir_name.back() == '/') dir_name.pop_back();
    for (const BoardFile& f : board_files(dir_name, o, users, sys))
        if (!write_file(dir / f.name, f.content)) return false;
    return true;
}

std::optional<BoardPaths> read_board(const std::string& dir_text) {
    BoardPaths b;
    b.dir = fs::absolute(dir_text).lexically_normal().string();
    if (b.dir.size() > 1 && b.dir.back() == '/') b.dir.pop_back();
    const std::optional<std::string> dat = read_file(fs::path(b.dir) / "PCBOARD.DAT");
    if (!dat) {
        std::fprintf(stderr, "hostsim: no PCBOARD.DAT in %s (make a board first)\n", b.dir.c_str());
        return std::nullopt;
    }
    std::vector<std::string> lines = read_lines(*dat);
    // A short file is filled up with empty lines, so the fixed indexes up to 90 exist; a longer
    // one keeps its lines.
    lines.resize(std::max<std::size_t>(lines.size(), pcboard_dat_lines));
    b.user_file = linux_path(b.dir, lines[28], &b.dos_paths);
    std::string log = lines[29];
    if (!log.empty() && (lines[89].starts_with("-") || lines[89].starts_with("Y")))
        log += lines[90];
    b.caller_log = log.empty() ? "" : linux_path(b.dir, log, &b.dos_paths);
    return b;
}

std::optional<PcboardSys> read_pcboard_sys(const std::string& dir) {
    const std::optional<std::string> bytes = read_file(fs::path(dir) / "PCBOARD.SYS");
    // Longer files pass and give their leading bytes, so a record with a tail is accepted; a
    // shorter one is refused.
    if (!bytes || bytes->size() < sizeof(PcboardSys::bytes)) return std::nullopt;
    PcboardSys s;
    std::copy_n(bytes->data(), sizeof s.bytes, s.bytes);
    return s;
}

bool write_pcboard_sys(const std::string& dir, const PcboardSys& sys) {
    return write_file(fs::path(dir) / "PCBOARD.SYS",
                      std::string(reinterpret_cast<const char*>(sys.bytes), sizeof sys.bytes));
}

std::optional<UserRecord> read_user(const BoardPaths& board, int n) {
    std::ifstream in(board.user_file, std::ios::binary);
    if (!in || n < 1) return std::nullopt;
    // Record n starts at (n - 1) record lengths. Widening both factors first keeps the product
    // from overflowing an int.
    in.seekg(static_cast<std::streamoff>(n - 1) *
             static_cast<std::streamoff>(sizeof(UserRecord::bytes)));
    UserRecord u;
    in.read(reinterpret_cast<char*>(u.bytes), sizeof u.bytes);
    // Seeking past the end is not an error by itself; the short read shows it, so user 5 of a
    // four-user file gives nullopt.
    if (in.gcount() != static_cast<std::streamsize>(sizeof u.bytes)) return std::nullopt;
    return u;
}

}  // namespace hostsim
