// The drop files hostsim writes as Synchronet (DOOR32.SYS, 52-line DOOR.SYS, 144-byte
// PCBOARD.SYS with USERS.SYS) and Maximus (door32.sys or a 31-line Door.Sys in its temp node
// directory, lastus.bbs in its node directory) write them, and the report of what came back
// the way each host reads it.
#include "tools/hostsim/drop_board.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "zorvane/util/strings.h"

namespace hostsim {

namespace fs = std::filesystem;
using zorvane::Field;
using zorvane::UserRecord;
namespace uf = zorvane::user_field;

namespace {

// Writes one kind of drop file for a node, finds it again and reports what a door did to it.
// write_drop_board clears the old files, then fills the layout that the dropfile option names from
// a Caller or from the user record itself. find_drop_board tells the kind by which file exists and
// where, and its DropBoard carries the paths that the later calls use. drop_snapshot, taken before
// and after the door, feeds report_drop, which compares the two by kind. Offsets and line numbers
// used for writing must match those in the report.
constexpr const char* kinds[] = {"door32",    "doorsys52",  "doorsys31",
                                 "maximus32", "pcboard144", "enigma"};
constexpr int starting_bank = 120;
constexpr std::size_t lastus_size = 468;
// A 16-bit value, low byte first, at bytes 110 and 111; the report leaves these two out of its
// count of changes.
constexpr std::size_t lastus_minutes_at = 110;

// A file that cannot be opened gives nullopt and an empty one an empty string, which matters for
// MODUSER.DAT, where absence is a result of its own.
std::optional<std::string> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_all(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

std::string joined(const std::vector<std::string>& lines, const char* end) {
    std::string out;
    for (const std::string& l : lines) out += l + end;
    return out;
}

std::string text_of(const UserRecord& u, Field f) {
    return std::string(zorvane::trimmed_right(u.text(f)));
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char s[40];
    std::snprintf(s, sizeof s, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
    return s;
}

struct Caller {
    std::string name, city;
    // caller_of fills these by position, so a new or moved field must be moved there as well.
    int security, page_length, times_on, node, minutes;
    bool expert;
    char graphics;
};

Caller caller_of(const UserRecord& u, const BoardOptions& o) {
    return {text_of(u, uf::name),
            text_of(u, uf::city),
            u.byte(uf::security_level),
            u.byte(uf::page_length),
            u.word(uf::times_on),
            o.node.empty() ? 1 : std::atoi(o.node.c_str()),
            o.time_allowed,
            u.ch(uf::expert) == 'Y',
            o.graphics};
}

// Synchronet's DOOR32.SYS: its own name and version on line 4, not the board's.
constexpr const char* synchronet_id = "Synchronet BBS for Linux  Version 3.22a";

std::string door32(const Caller& c, int n, bool socket) {
    return joined(
        {socket ? "2" : "0", socket ? std::to_string(socket_handle) : "-1", "38400", synchronet_id,
         std::to_string(n), c.name, c.name, std::to_string(c.security), std::to_string(c.minutes),
         c.graphics == 'N' ? "0" : "1", std::to_string(c.node)},
        "\n");
}

std::string door_sys(const Caller& c, int n, int count) {
    const std::string graphics = c.graphics == 'Y' ? "GR" : c.graphics == '7' ? "7E" : "NG";
    // clang-format off
    std::vector<std::string> l = {
        "COM1:", "38400", "8", std::to_string(c.node), "38400", "Y", "Y", "Y", "Y", c.name, c.city,
        "000-000-0000", "000-000-0000", "", std::to_string(c.security), std::to_string(c.times_on),
        today(), std::to_string(c.minutes * 60), std::to_string(c.minutes), graphics,
        std::to_string(c.page_length), c.expert ? "Y" : "N", "", "0", "12/31/99", std::to_string(n),
        "Z", "0", "0", "0", "9999", "01/01/70", "", "", "Sysop", c.name, "00:00", "Y", "N", "Y", "7",
        std::to_string(starting_bank), today(), "00:00", "00:00", "99", "0", "0", "0", "", "0", "0"};
    // clang-format on
    l.resize(static_cast<std::size_t>(count));
    return joined(l, "\n");
}

void put16(std::string& s, std::size_t at, int v) {
    // Low byte first: 1530 is 0x05FA and becomes FA 05. Both at and at + 1 must lie inside the
    // string.
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Synchronet's 144 bytes: the classic record from the board's logon, then its tail.
std::string pcboard_sys_144(const UserRecord& u, int n, const BoardOptions& o) {
    const zorvane::PcboardSys s = logon_record(u, n, o);
    std::string out(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes);
    std::string tail(16, '\0');
    tail[0] = o.graphics == 'Y' ? 1 : 0;
    tail[5] = 'Y';
    tail[6] = 'N';
    return out + tail;
}

std::string users_sys(const UserRecord& u) {
    // A 40-byte header and one 218-byte record, 258 bytes, zeroed so that unset fields and text
    // ends are 0.
    std::string out(40 + 218, '\0');
    put16(out, 0, 1530);
    // The header states the record length, so this number has to change along with the size above.
    put16(out, 6, 218);
    auto put_text = [&](std::size_t at, std::size_t width, const std::string& t) {
        // At most width - 1 characters go in, so the last byte of a field stays 0: a name gets 25
        // at most. As many bytes are replaced as inserted, which keeps the string's length and the
        // later offsets.
        out.replace(40 + at, std::min(width - 1, t.size()), t.substr(0, width - 1));
    };
    put_text(0, 26, text_of(u, uf::name));
    put_text(26, 25, text_of(u, uf::city));
    out[40 + 100] = u.ch(uf::expert) == 'Y' ? 1 : 0;
    put16(out, 40 + 105, u.byte(uf::security_level));
    put16(out, 40 + 107, u.word(uf::times_on));
    out[40 + 109] = static_cast<char>(u.byte(uf::page_length));
    return out;
}

// Maximus's user record: every byte a different value, so that a byte changed in error shows.
std::string lastus(int minutes) {
    std::string out(lastus_size, '\0');
    // Seven is odd, so values repeat only after 256 bytes: byte 0 is 3, byte 36 is 255 and byte 37
    // wraps round to 6.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    // Has to follow the fill, which would overwrite it; 60 minutes become 3C 00.
    put16(out, lastus_minutes_at, minutes);
    return out;
}

// ENiGMA's door32.sys: CR LF, comm type 2 with handle -1 whatever the line, its board's name
// on line 4, a fixed 546 minutes.
std::string enigma_door32(const Caller& c, int n) {
    return joined({"2", "-1", "115200", board_title, std::to_string(n), c.name, c.name,
                   std::to_string(c.security), "546", "1", std::to_string(c.node)},
                  "\r\n");
}

fs::path enigma_drop_dir(const std::string& dir, int node) {
    // The node is decimal here, node12 for 12; maximus_drop_dir would name the same node node0c.
    return fs::path(dir) / "drop" / ("node" + std::to_string(node));
}

// The door's HOST.CFG for each host, as its README section says.
const std::string synchronet_host_cfg =
    "# Synchronet puts its own name on DOOR32.SYS line 4: the board's name is given here.\n"
    "board_name = " +
    std::string(board_title) + "\n";
constexpr const char* enigma_host_cfg = "# ENiGMA reads nothing back.\nwrite_back = no\n";

// Maximus names a node's directories by its task number in two lower-case hex digits.
std::string task_of(int node) {
    char s[16];
    std::snprintf(s, sizeof s, "%02x", static_cast<unsigned>(node));
    return s;
}

fs::path maximus_drop_dir(const std::string& dir, int node) {
    return fs::path(dir) / "tmp" / ("node" + task_of(node));
}

fs::path maximus_lastus(const std::string& dir, int node) {
    return fs::path(dir) / "node" / task_of(node) / "lastus.bbs";
}

// What a sysop writes for the door under Maximus: where its user record is.
constexpr const char* maximus_host_cfg =
    "# Maximus keeps the caller's record in its node directory, not beside the drop file.\n"
    "lastus_file = node/{task}/lastus.bbs\n";

// Maximus's own DOOR32.SYS: its system name on line 4, the emulation as a word on line 10,
// the task on line 11.
std::string maximus_door32(const Caller& c, int n) {
    return joined({"2", "0", "38400", board_title, std::to_string(n), c.name, c.name,
                   std::to_string(c.security), std::to_string(c.minutes),
                   c.graphics == 'N' ? "ASCII" : "ANSI", std::to_string(c.node)},
                  "\n");
}

// Maximus's files for its task: the drop file in the temp node directory, the user record in
// the node directory, and HOST.CFG naming the record.
bool write_maximus(const std::string& dir, const Caller& c, const std::string& drop_name,
                   const std::string& drop_bytes) {
    const fs::path drop = maximus_drop_dir(dir, c.node), record = maximus_lastus(dir, c.node);
    std::error_code ec;
    // The error code is not looked at: a directory that could not be made shows as a failed write
    // below.
    fs::create_directories(drop, ec);
    fs::create_directories(record.parent_path(), ec);
    return write_all(drop / drop_name, drop_bytes) && write_all(record, lastus(c.minutes)) &&
           write_all(fs::path(dir) / "HOST.CFG", maximus_host_cfg);
}

fs::path moduser_path(const DropBoard& b) { return fs::path(b.node_dir) / "MODUSER.DAT"; }

int lastus_minutes(const std::string& bytes) {
    // A missing or short record gives -1, which no stored value can equal, as two bytes read
    // unsigned give 0..65535.
    if (bytes.size() < lastus_minutes_at + 2) return -1;
    // Without the unsigned casts a byte of 0x80 or more would be sign-extended where char is
    // signed and spoil the OR. 3C 00 gives 60.
    return static_cast<unsigned char>(bytes[lastus_minutes_at]) |
           static_cast<unsigned char>(bytes[lastus_minutes_at + 1]) << 8;
}

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    // Unlike read_lines in board.cpp, a CR stays at the end of a line, so a changed line ending
    // counts as a changed line.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// ENiGMA's drop directory of a node.
std::optional<DropBoard> find_enigma_board(const std::string& dir) {
    std::error_code ec;
    // With an error code, a missing directory gives an empty range and the loop does not run. If
    // several nodes match, the order is up to the file system.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(dir) / "drop", ec)) {
        if (!e.path().filename().string().starts_with("node")) continue;
        if (!fs::exists(e.path() / "door32.sys", ec)) continue;
        DropBoard b;
        b.kind = "enigma";
        b.node_dir = e.path().string();
        b.drop_file = (e.path() / "door32.sys").string();
        return b;
    }
    return std::nullopt;
}

// Maximus's temp node directory holding a drop file, and the record of the same task.
std::optional<DropBoard> find_maximus_board(const std::string& dir) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(dir) / "tmp", ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_directory(ec) || !name.starts_with("node")) continue;
        DropBoard b;
        b.node_dir = e.path().string();
        // starts_with has made sure of the four characters; "node0a" gives "0a", the task's
        // directory under node.
        b.lastus = (fs::path(dir) / "node" / name.substr(4) / "lastus.bbs").string();
        // Door.Sys is tried first, and the file found tells the kind. If neither is there, the
        // search goes on with the next directory.
        for (const auto& [file, kind] :
             {std::pair{"Door.Sys", "doorsys31"}, std::pair{"door32.sys", "maximus32"}}) {
            if (!fs::exists(e.path() / file, ec)) continue;
            b.kind = kind;
            b.drop_file = (e.path() / file).string();
            return b;
        }
    }
    return std::nullopt;
}

}  // namespace

bool valid_drop_kind(const std::string& kind) {
    // The match is exact, case included. Check a kind here first: write_drop_board has no branch
    // for other names and writes no drop file for them.
    for (const char* k : kinds)
        if (kind == k) return true;
    return false;
}

bool write_drop_board(const std::string& dir, const BoardOptions& o, const UserRecord& user,
                      int n) {
    const fs::path node = fs::path(dir) / node_dir_name;
    std::error_code ec;
    // One host's files at a time: what an earlier make left would be found first.
    for (const char* old : {node_dir_name, "tmp", "node", "drop", "HOST.CFG"})
        fs::remove_all(fs::path(dir) / old, ec);
    // Made for every kind, even those that put their files elsewhere; find_drop_board looks for
    // files in it, so an empty one is passed over.
    fs::create_directories(node, ec);
    const Caller c = caller_of(user, o);
    bool ok = true;
    if (o.dropfile == "door32" || o.dropfile == "doorsys52" || o.dropfile == "pcboard144")
        ok = write_all(fs::path(dir) / "HOST.CFG", synchronet_host_cfg);
    if (o.dropfile == "enigma") {
        fs::create_directories(enigma_drop_dir(dir, c.node), ec);
        ok = write_all(enigma_drop_dir(dir, c.node) / "door32.sys", enigma_door32(c, n)) &&
             write_all(fs::path(dir) / "HOST.CFG", enigma_host_cfg);
    }
    if (o.dropfile == "door32") ok = ok && write_all(node / "DOOR32.SYS", door32(c, n, o.socket));
    if (o.dropfile == "doorsys52") ok = ok && write_all(node / "DOOR.SYS", door_sys(c, n, 52));
    if (o.dropfile == "doorsys31") ok = write_maximus(dir, c, "Door.Sys", door_sys(c, n, 31));
    if (o.dropfile == "maximus32") ok = write_maximus(dir, c, "door32.sys", maximus_door32(c, n));
    if (o.dropfile == "pcboard144")
        ok = ok && write_all(node / "PCBOARD.SYS", pcboard_sys_144(user, n, o)) &&
             write_all(node / "USERS.SYS", users_sys(user));
    if (!ok) std::fprintf(stderr, "hostsim: cannot write the drop files in %s\n", node.c_str());
    return ok;
}

std::optional<DropBoard> find_drop_board(const std::string& dir) {
    const fs::path node = fs::path(dir) / node_dir_name;
    std::error_code ec;
    DropBoard b;
    b.node_dir = node.string();
    // The node directory is looked at first, then tmp, then drop. The first hit decides, so files
    // of two kinds side by side would hide the later one.
    if (fs::exists(node / "DOOR32.SYS", ec)) {
        b.kind = "door32";
        b.drop_file = (node / "DOOR32.SYS").string();
        const std::optional<std::string> bytes = read_all(b.drop_file);
        b.socket = bytes && bytes->starts_with("2");
    } else if (fs::exists(node / "DOOR.SYS", ec)) {
        b.kind = "doorsys52";
        b.drop_file = (node / "DOOR.SYS").string();
    } else if (fs::exists(node / "PCBOARD.SYS", ec)) {
        b.kind = "pcboard144";
        // This kind has two files, so the directory stands in their place; drop_snapshot names
        // both itself.
        b.drop_file = node.string();
    } else if (std::optional<DropBoard> m = find_maximus_board(dir)) {
        return m;
    } else {
        return find_enigma_board(dir);
    }
    return b;
}

bool set_socket_handle(const DropBoard& b, int fd) {
    std::optional<std::string> bytes = read_all(b.drop_file);
    if (!bytes) return false;
    std::vector<std::string> lines = split_lines(*bytes);
    if (lines.size() < 2) return false;
    lines[1] = std::to_string(fd);
    return write_all(b.drop_file, joined(lines, "\n"));
}

DropSnapshot drop_snapshot(const DropBoard& b) {
    DropSnapshot s;
    const fs::path node(b.node_dir);
    if (b.kind == "pcboard144") {
        s.drop_bytes = read_all(node / "PCBOARD.SYS").value_or("");
        s.users_sys = read_all(node / "USERS.SYS").value_or("");
    } else {
        s.drop_bytes = read_all(b.drop_file).value_or("");
    }
    if (!b.lastus.empty()) s.lastus = read_all(b.lastus).value_or("");
    // Kept as an optional, so that report_drop can tell a file that was never written from an
    // empty one.
    s.moduser = read_all(moduser_path(b));
    return s;
}

// Meant to come before the door runs: a file left by an earlier run would be taken for this one's
// answer. A file that is not there is no error.
void remove_moduser_dat(const DropBoard& b) {
    std::error_code ec;
    fs::remove(moduser_path(b), ec);
}

void report_drop(const DropBoard& b, const DropSnapshot& before, const DropSnapshot& after) {
    std::printf("drop file: %s (%s)\n", b.drop_file.c_str(), b.kind.c_str());
    if (b.kind == "enigma") {
        // ENiGMA reads nothing back and deletes the drop file: nothing else may be left.
        std::string left;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(b.node_dir, ec))
            left += " " + e.path().filename().string();
        std::printf("ENiGMA reads nothing back; in the drop directory:%s\n", left.c_str());
    }
    if (b.kind == "door32") {
        if (!after.moduser) {
            std::printf("MODUSER.DAT: not written\n");
        } else {
            const std::vector<std::string> l = split_lines(*after.moduser);
            std::printf("MODUSER.DAT minute line (9): %s\n",
                        l.size() >= 9 ? l[8].c_str() : "(missing)");
        }
    }
    if (b.kind == "doorsys52") {
        const std::vector<std::string> was = split_lines(before.drop_bytes),
                                       now = split_lines(after.drop_bytes);
        if (was.size() >= 42 && now.size() >= 42)
            std::printf("DOOR.SYS line 42 (minute bank): %s -> %s\n", was[41].c_str(),
                        now[41].c_str());
        int others = 0;
        // Runs to the longer length, so an added or lost line counts as one change; the size tests
        // come first and keep both indexes in range.
        for (std::size_t i = 0; i < std::max(was.size(), now.size()); ++i)
            if (i != 41 && (i >= was.size() || i >= now.size() || was[i] != now[i])) ++others;
        std::printf("DOOR.SYS other lines changed: %d\n", others);
    }
    if (!before.lastus.empty()) {
        std::printf("lastus.bbs minutes left (offset 110): %d -> %d\n",
                    lastus_minutes(before.lastus), lastus_minutes(after.lastus));
        int others = 0;
        for (std::size_t i = 0; i < std::max(before.lastus.size(), after.lastus.size()); ++i)
            if ((i < lastus_minutes_at || i > lastus_minutes_at + 1) &&
                (i >= before.lastus.size() || i >= after.lastus.size() ||
                 before.lastus[i] != after.lastus[i]))
                ++others;
        std::printf("lastus.bbs other bytes changed: %d\n", others);
    }
    if (b.kind == "pcboard144") {
        const std::string& a = after.drop_bytes;
        if (a.size() >= 128) {
            // The cast to 16 signed bits brings back negative values: FB FF is 65531 and prints as
            // -5; %+d gives a gain its plus sign.
            const auto credit = static_cast<std::int16_t>(static_cast<unsigned char>(a[78]) |
                                                          static_cast<unsigned char>(a[79]) << 8);
            std::printf("PCBOARD.SYS credit field: %+d minutes\n", credit);
        }
        // min keeps substr from throwing when a file is shorter than 128 bytes; sizes are compared
        // first, so a cut tail counts as changed.
        const bool tail_same =
            a.size() == before.drop_bytes.size() &&
            a.substr(std::min<std::size_t>(128, a.size())) ==
                before.drop_bytes.substr(std::min<std::size_t>(128, before.drop_bytes.size()));
        std::printf("PCBOARD.SYS bytes past 128: %s\n", tail_same ? "unchanged" : "CHANGED");
        std::printf("USERS.SYS: %s\n",
                    before.users_sys == after.users_sys ? "unchanged" : "CHANGED");
    }
}

}  // namespace hostsim
