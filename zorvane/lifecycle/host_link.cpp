// The door linked to today's hosts: which drop file the second parameter names, the caller
// taken from it into PCBOARD.SYS and user-record images, the board defaults of HOST.CFG in
// place of PCBOARD.DAT, and the caller's line as the host hands it over.
#include "zorvane/lifecycle/host_link.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "zorvane/comm/com_driver.h"
#include "zorvane/comm/wire.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/device.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/filenames.h"
#include "zorvane/util/strings.h"

namespace zorvane {

// Shared by all the steps below. Both loaders first reset it whole, then detect_mode sets the mode
// and drop_file or drop_dir. door_dir has to be set before HOST.CFG is looked for, and caller
// before apply_host_defaults, which falls back on it. The tail and form of PCBOARD.SYS are filled
// in while load_pcboard_sys runs, so a reset after that would lose them.
HostLink host_link;

namespace {

constexpr std::size_t drop_file_limit = 1 << 16;
constexpr std::size_t longest_message = 120;
// The download limit is stored in a signed 16-bit word, and this is the largest value it holds.
constexpr std::int16_t unlimited_download_k = 32767;
constexpr int default_page_length = 23;
constexpr const char* host_defaults_name = "HOST.CFG";

// Takes either separator, since the program's parameter may be written the DOS way. A path that
// ends in a separator gives an empty name, which matches no drop file.
std::string base_name(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The result has no trailing slash except for the root: "/DOOR.SYS" gives "/", and
// "/bbs/n1/DOOR.SYS" gives "/bbs/n1".
std::string directory_part(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return platform::current_directory();
    return cut == 0 ? "/" : path.substr(0, cut);
}

// One line naming the file (and the line) at fault; a long path gives way to its name.
[[noreturn]] void drop_file_fatal(const std::string& path, int line, const std::string& what) {
    std::string where = path;
    const std::string tail = (line > 0 ? " line " + std::to_string(line) : "") + ": " + what;
    // Only the path is shortened, so the reason is kept in full: a path of 110 characters with a
    // tail of 30 makes 140, over 120, and is cut to its base name.
    if (where.size() + tail.size() > longest_message) where = base_name(path);
    fatal_error(where + tail);
}

// The system's reason ("Too many open files"); a missing file or directory in its short words.
std::string dos_error_text(int code) {
    switch (code) {
        case platform::dos_file_not_found: return "no such file";
        case platform::dos_path_not_found: return "no such directory";
        default: return platform::error_text(platform::last_file_errno());
    }
}

// A file larger than any drop file is refused whole: a part of it would be read as lines it
// does not have.
std::string read_or_fail(const std::string& path) {
    std::string bytes;
    int error = platform::dos_ok;
    if (!platform::file_read_all(path, &bytes, drop_file_limit + 1, &error))
        drop_file_fatal(path, 0, "cannot be read (" + dos_error_text(error) + ")");
    if (bytes.size() > drop_file_limit)
        drop_file_fatal(
            path, 0, "is larger than " + std::to_string(drop_file_limit) + " bytes: no drop file");
    return bytes;
}

bool exists_in(const std::string& dir, const char* name) {
    return platform::path_kind(dir + "/" + name) == platform::PathKind::file;
}

std::string in_dir(const std::string& dir, const char* name) {
    return platform::map_dos_name(dir + "/" + name);
}

// --- which kind ---------------------------------------------------------------------------

// A host's PCBOARD.SYS is one past 128 bytes with no PCBOARD.DAT beside it; any other
// PCBOARD.SYS is the PCBoard way.
bool host_pcboard_sys_in(const std::string& dir, const DropKind& k) {
    if (exists_in(dir, "PCBOARD.DAT")) return false;
    std::string sys;
    int error = 0;
    platform::file_read_all(in_dir(dir, k.name), &sys, 4096, &error);
    return sys.size() > 128;
}

// The first kind whose file the directory holds; nullptr: the PCBoard way.
const DropKind* kind_of_directory(const std::string& dir) {
    for (const DropKind& k : drop_kinds()) {
        if (k.found == DropFound::host_pcboard_sys) {
            if (!exists_in(dir, k.name)) continue;
            return host_pcboard_sys_in(dir, k) ? &k : nullptr;
        }
        for (const std::string& name : drop_names_to_try(k)) {
            if (!exists_in(dir, name.c_str())) continue;
            host_link.drop_file = in_dir(dir, name.c_str());
            return &k;
        }
    }
    // A PCBoard system directory whose PCBOARD.SYS is missing, and a LOCAL run (which needs
    // no PCBOARD.SYS), keep the PCBoard way and its errors.
    if (exists_in(dir, "PCBOARD.DAT") || run.local_mode) return nullptr;
    drop_file_fatal(dir, 0, "holds no drop file (" + drop_kind_names() + ")");
}

const DropKind* detect_kind() {
    const std::string param(run.system_dir.view());
    std::string reached;
    const platform::PathKind kind = platform::path_kind(param, &reached);
    if (kind != platform::PathKind::directory) {
        const DropKind* named = drop_kind_named(base_name(param));
        if (!named) return nullptr;
        host_link.drop_file =
            kind == platform::PathKind::none ? platform::map_dos_name(param) : reached;
        return named;
    }
    host_link.drop_dir = reached;
    return kind_of_directory(reached);
}

// --- the door's own defaults (HOST.CFG) ---------------------------------------------------

std::string door_path(const std::string& name) {
    if (name.empty() || name.front() == '/') return name;
    return host_link.door_dir + "/" + name;
}

// Maximus's user record beside the drop file: lastus<node in two hex digits>.bbs, else
// lastus.bbs; empty when neither is there.
std::string lastus_beside_drop_file(int node) {
    char name[32];
    std::snprintf(name, sizeof name, "lastus%02x.bbs", node & 0xFF);
    for (const std::string& candidate : {std::string(name), std::string("lastus.bbs")}) {
        const std::string path = platform::map_dos_name(host_link.drop_dir + "/" + candidate);
        const platform::PathKind kind = platform::path_kind(path);
        if (kind == platform::PathKind::file) return path;
        if (kind == platform::PathKind::directory)
            fatal_error(path + ": cannot be written back (Is a directory)");
    }
    return {};
}

// The record named by HOST.CFG wins; the one beside the drop file is taken where the kind
// has one.
void choose_lastus(const HostDefaults& d, int node) {
    host_link.lastus_named = !d.lastus_file.empty();
    if (host_link.lastus_named)
        host_link.lastus_path =
            platform::map_dos_name(door_path(with_node(d.lastus_file, node).value_or("")));
    else if (host_link.kind && host_link.kind->maximus_record)
        host_link.lastus_path = lastus_beside_drop_file(node);
}

void apply_host_defaults(const HostDefaults& d, int node) {
    const DropCaller* c = host_link.caller ? &*host_link.caller : nullptr;
    BoardSetup& b = host.board_setup;
    std::string sysop = d.sysop_name.empty() && c ? c->sysop_name : d.sysop_name;
    savestr(b.sysop_name, sysop.empty() ? "Sysop" : sysop);
    std::string board = d.board_name.empty() && c ? c->board_name : d.board_name;
    savestr(b.board_name, board.empty() ? "BBS" : board);
    savestr(b.logoff_display, door_path(d.logoff_display));
    savestr(b.security_list, door_path(d.security_list));
    savestr(b.node_status_file, door_path(d.node_status_file));
    b.port_number = 1;  // the line the host hands over; never a modem
    b.cts_ignored = true;
    b.multi_node = d.multi_node;
    savestr(b.node_id, std::to_string(node));
    b.keyboard_timeout = static_cast<std::int16_t>(d.keyboard_timeout);
    b.allow_all_chars = d.allow_all_chars;
    b.event_active = !d.event_time.empty();
    b.event_time = d.event_time;
    b.event_margin = static_cast<std::int16_t>(d.event_margin);
    choose_lastus(d, node);
    host_link.write_back = d.write_back;
    output.named_colours[0] = d.default_colour;
    screen_write("\x1b[" + d.default_colour + "m");
    host.highest_conference = 0;
    // One log for every node: its lines name the node.
    if (d.caller_log.empty())
        free_str(run.caller_log_name);
    else
        savestr(run.caller_log_name, door_path(d.caller_log));
}

// The drop file's directory stands for the system directory (EVENT.SYS, ENDPCB, $DOOR.BAT).
void use_drop_directory() {
    // Overwrites the parameter that detect_mode reads, so it must run after it. The batch path is
    // rebuilt at once to stay in step with the new directory.
    run.system_dir = host_link.drop_dir;
    run.door_batch_path = join_path(run.system_dir, "$DOOR.BAT");
}

// --- the caller --------------------------------------------------------------------------

std::string first_word(const std::string& name) { return name.substr(0, name.find(' ')); }

// The speed fields are five characters wide, so 115200 becomes "11520". A speed of zero or less
// gives "Local".
std::string speed_text(const DropCaller& c) {
    return c.baud > 0 ? std::to_string(c.baud).substr(0, 5) : "Local";
}

void fill_pcboard_sys(const DropCaller& c) {
    PcboardSys& s = host.pcboard_sys_image;
    s.set_text(sys_field::display_switch, "-1");
    s.set_text(sys_field::printer_switch, " 0");
    s.set_text(sys_field::page_bell, "-1");
    s.set_text(sys_field::alarm_switch, "-1");
    s.set_text(sys_field::sysop_next, " ");
    s.set_text(sys_field::error_correction, "-1");
    s.set_text(sys_field::graphics, std::string(1, c.graphics));
    s.set_text(sys_field::port_speed, speed_text(c));
    s.set_text(sys_field::connect_speed, speed_text(c));
    // Numbers above 32767 survive the signed cast because readers use uword: 40000 is stored as
    // -25536 and read back as 40000.
    s.set_word(sys_field::user_number, static_cast<std::int16_t>(c.user_number));
    s.set_text(sys_field::first_name, first_word(c.name()));
    s.set_word(sys_field::logon_minute, static_cast<std::int16_t>(minutes_since_midnight()));
    s.set_word(sys_field::prior_minutes, 0);
    s.set_text(sys_field::logon_time, time_text());
    // The call is counted from now with no earlier minutes, so the time allowed and the minutes
    // left start out as the same number, each capped to fit a signed word.
    s.set_word(sys_field::time_allowed, static_cast<std::int16_t>(std::min(c.minutes_left, 32767)));
    s.set_word(sys_field::download_limit, unlimited_download_k);
    s.set_word(sys_field::event_adjustment, 0);
    s.set_word(sys_field::credit, 0);
    s.set_text(sys_field::language, "");
    s.set_text(sys_field::full_name, c.name());
    s.set_word(sys_field::minutes_left, static_cast<std::int16_t>(std::min(c.minutes_left, 32767)));
}

void fill_user_record(const DropCaller& c) {
    UserRecord& u = host.user_record;
    // Starts from zeros, so fields the drop file has no value for keep nothing from an earlier
    // record.
    u = UserRecord{};
    u.set_text(user_field::name, c.name());
    u.set_text(user_field::city, c.location);
    u.set_text(user_field::data_phone, c.data_phone);
    u.set_text(user_field::home_phone, c.home_phone);
    u.set_text(user_field::last_date_on, c.last_date_on.empty() ? "000000" : c.last_date_on);
    u.set_text(user_field::expert, c.expert ? "Y" : "N");
    // One byte holds at most 255: a level of 300 is stored as 255, while derive_caller_values
    // keeps the 300 in host.security_level.
    u.set_byte(user_field::security_level, static_cast<std::uint8_t>(std::min(c.security, 255)));
    u.set_word(user_field::times_on, static_cast<std::int16_t>(std::min(c.times_on, 32767)));
    u.set_byte(user_field::page_length,
               static_cast<std::uint8_t>(c.page_length > 0 ? c.page_length : default_page_length));
    u.set_word(user_field::uploads, static_cast<std::int16_t>(std::min(c.uploads, 32767)));
    u.set_word(user_field::downloads, static_cast<std::int16_t>(std::min(c.downloads, 32767)));
    u.set_text(user_field::comment1, c.comment);
    // Six zeros stand for no expiry date, as the expiry test on user records reads them.
    u.set_text(user_field::expiry_date, "000000");
    // Zero means the host gave no page length. The record then already holds 23, so code that
    // reads it has a usable number.
    wire.page_length_from_window = c.page_length == 0;
}

// Must follow load_pcboard_sys when the host supplies that file, because it replaces the
// local-login flag and other values derived there. A graphics letter of '7' means seven-bit and
// leaves graphics off.
void derive_caller_values(char graphics, int security) {
    const PcboardSys& s = host.pcboard_sys_image;
    output.local_login = false;  // the host's line is always the caller's, even for its sysop
    output.graphics_mode = graphics == 'Y';
    host.seven_bit = graphics == '7';
    host.baud_text = trimmed_right(s.text(sys_field::connect_speed));
    host.language.clear();
    host.security_level = static_cast<std::int16_t>(std::clamp(security, 0, 32767));
    host.current_conference = 0;
}

// The line: COMDEV where the sysop gave one (WWIV's socket modes leave the caller's own
// socket open in the door and name it in DOOR32.SYS, while the door is to connect to the port
// COMDEV names); else the drop file's socket handle where the kind has one and it really is a
// socket with no pty between (WWIV's exec mode "none" writes comm type 0 with the caller's
// socket); else standard input and output. `strict`: a socket handle that is none is fatal.
void choose_line(DropLine how, const DropCaller* c, bool strict = true) {
    const std::string comdev = platform::env_value("COMDEV");
    if (comdev.empty() && how == DropLine::socket_handle && c && c->handle > 0 &&
        !platform::standard_input_is_terminal()) {
        if (platform::descriptor_is_socket(c->handle)) {
            host_link.line = "fd:" + std::to_string(c->handle);
            platform::set_line_name(host_link.line);
            return;
        }
        // A check of the set-up runs without the socket the host will hand over.
        if (strict && c->comm_type == 2 && !platform::probe_only_on())
            drop_file_fatal(host_link.drop_file, 2,
                            "handle " + std::to_string(c->handle) +
                                " is not a socket, and standard input is no terminal");
    }
    host_link.line = comdev.empty() ? "stdio" : comdev;
    if (comdev.empty()) platform::set_line_name(host_link.line);
}

void load_drop_file() {
    host_link.drop_dir = directory_part(host_link.drop_file);
    use_drop_directory();
    host_link.drop_bytes = read_or_fail(host_link.drop_file);
    const DropKind& kind = *host_link.kind;
    DropFileRead r = kind.read(host_link.drop_bytes);
    if (!r.caller) drop_file_fatal(host_link.drop_file, r.error.line, r.error.what);
    // A name that carries the node says it where the file itself does not.
    const int name_node = drop_name_node(kind.name, base_name(host_link.drop_file)).value_or(0);
    if (name_node > 0) r.caller->node = name_node;
    host_link.caller = r.caller;
    const DropCaller& c = *r.caller;
    fill_pcboard_sys(c);
    fill_user_record(c);
    derive_caller_values(c.graphics, c.security);
    host.full_name = c.name();
    host.first_name = first_word(c.name());
    wire.utf8_from_drop_file = c.utf8;
    apply_host_defaults(read_host_defaults(), c.node);
    read_driver_type();
    choose_line(kind.line, &c);
}

// --- a host's PCBOARD.SYS without PCBOARD.DAT ------------------------------------------------

std::string up_to_nul(std::string_view s) {
    // Fields may end in a NUL with leftovers behind it: "Ann", a NUL, then "xx" gives "Ann".
    // Without a NUL the whole field is used, less its trailing blanks.
    return std::string(trimmed_right(s.substr(0, s.find('\0'))));
}

// Seconds (WWIV) become minutes, and the call counts from now with the time the host says is
// left: the hosts fill the PCBoard time fields each their own way.
void normalise_host_times() {
    PcboardSys& s = host.pcboard_sys_image;
    // Keeps the host's own values, since the time fields are overwritten below.
    host_link.pcboard_sys_as_read = s;
    std::int16_t left = s.word(sys_field::minutes_left);
    // The form was set by keep_pcboard_sys_tail during load_pcboard_sys. For WWIV, 3600 seconds
    // become 60 minutes, and a part of a minute is dropped.
    if (host_link.pcboard_sys_form == PcboardSysForm::wwiv)
        left = static_cast<std::int16_t>(left / 60);
    left = std::max<std::int16_t>(left, 0);
    s.set_word(sys_field::logon_minute, static_cast<std::int16_t>(minutes_since_midnight()));
    s.set_word(sys_field::prior_minutes, 0);
    s.set_word(sys_field::time_allowed, left);
    s.set_word(sys_field::event_adjustment, 0);
    s.set_word(sys_field::minutes_left, left);
}

int host_node() {
    const PcboardSys& s = host.pcboard_sys_image;
    int node = s.byte(sys_field::node_number);
    // Icy Board: 255 at 111 means the node is the word at 146.
    const std::string& tail = host_link.pcboard_sys_tail;
    // The tail begins at byte 128, so byte 146 is tail[18] and the word needs 20 tail bytes. It is
    // stored low byte first: 44 then 1 gives 300. With a shorter tail the node stays 255.
    if (node == 255 && tail.size() >= 20)
        node = static_cast<std::uint8_t>(tail[18]) | static_cast<std::uint8_t>(tail[19]) << 8;
    return node;
}

void load_users_sys() {
    const std::string dir = host_link.drop_dir;
    // Without USERS.SYS this is what remains: an empty record, 23 lines a page and security level
    // 0.
    host.user_record = UserRecord{};
    host.user_record.set_byte(user_field::page_length, default_page_length);
    std::int16_t security = 0;
    if (exists_in(dir, "USERS.SYS")) {
        const std::string path = in_dir(dir, "USERS.SYS");
        const UsersSysRead r = parse_users_sys(read_or_fail(path));
        if (!r.record) drop_file_fatal(path, 0, r.error.what);
        host.user_record = *r.record;
        security = r.security;
    }
    // Must be tested before the 23 is filled in, which would hide the zero.
    wire.page_length_from_window = host.user_record.byte(user_field::page_length) == 0;
    if (wire.page_length_from_window)
        host.user_record.set_byte(user_field::page_length, default_page_length);
    const PcboardSys& s = host.pcboard_sys_image;
    derive_caller_values(s.ch(sys_field::graphics), security);
    // Replaces the names taken by load_pcboard_sys, which trims blanks but does not stop at a NUL.
    host.full_name = up_to_nul(s.text(sys_field::full_name));
    host.first_name = up_to_nul(s.text(sys_field::first_name));
}

void load_host_pcboard_sys() {
    use_drop_directory();
    run.pcboard_sys_path = in_dir(host_link.drop_dir, "PCBOARD.SYS");
    host_link.drop_file = run.pcboard_sys_path.str();
    load_pcboard_sys();
    normalise_host_times();
    load_users_sys();
    apply_host_defaults(read_host_defaults(), host_node());
    read_driver_type();
    choose_line(host_link.kind->line, nullptr);
}

}  // namespace

HostDefaults read_host_defaults() {
    const std::string path = host_link.door_dir + "/" + host_defaults_name;
    // HOST.CFG is optional: without it the built-in defaults apply. One that exists but cannot be
    // read or parsed is fatal.
    if (platform::path_kind(path) == platform::PathKind::none) return HostDefaults{};
    const HostDefaultsRead r = parse_host_defaults(read_or_fail(path));
    if (!r.defaults) drop_file_fatal(path, r.error.line, r.error.what);
    return *r.defaults;
}

std::string door_directory_of(std::string_view config_file) {
    if (config_file == "NONE") return platform::current_directory();
    std::string dir = directory_part(platform::map_dos_name(config_file));
    return dir.front() == '/' ? dir : platform::current_directory() + "/" + dir;
}

bool drop_file_mode() { return host_link.kind != nullptr; }

bool door_can_end_call() { return !drop_file_mode() || run.local_mode || com_can_end_call(); }

bool load_host_caller() {
    host_link = HostLink{};
    host_link.kind = detect_kind();
    if (!drop_file_mode()) return false;
    host_link.door_dir = door_directory_of(run.config_file_name.view());
    if (host_link.kind->found == DropFound::host_pcboard_sys)
        load_host_pcboard_sys();
    else
        load_drop_file();
    return true;
}

bool load_host_board_for_local() {
    host_link = HostLink{};
    host_link.kind = detect_kind();
    if (!drop_file_mode()) return false;
    if (host_link.drop_dir.empty()) host_link.drop_dir = directory_part(host_link.drop_file);
    use_drop_directory();
    host_link.door_dir = door_directory_of(run.config_file_name.view());
    apply_host_defaults(read_host_defaults(), 0);
    UserRecord& u = host.user_record;
    u = UserRecord{};
    u.set_text(user_field::name, host.full_name);
    u.set_byte(user_field::security_level, 255);
    u.set_byte(user_field::page_length, default_page_length);
    u.set_text(user_field::last_date_on, "000000");
    u.set_text(user_field::expiry_date, "000000");
    host.security_level = 255;
    host.current_conference = 0;
    return true;
}

void choose_line_for_notice() {
    if (!drop_file_mode() || run.local_mode || !host_link.line.empty()) return;
    const DropCaller* c = host_link.caller ? &*host_link.caller : nullptr;
    // A socket handle only where it really is one: this must not end on a fatal of its own.
    choose_line(host_link.kind->line, c, false);
    host.board_setup.port_number = 1;
    output.local_login = false;
}

void check_host_line() {
    if (!drop_file_mode() || run.local_mode || platform::line().is_attached()) return;
    std::string message = "The caller's line (" + host_link.line + ") cannot be opened";
    if (const int reason = platform::line().attach_errno(); reason != 0)
        message += " (" + platform::error_text(reason) + ")";
    fatal_error(message);
}

void keep_pcboard_sys_tail(std::int64_t length) {
    std::string bytes;
    int error = 0;
    host_link.pcboard_sys_tail.clear();
    // At most 128 bytes means there is no tail to keep. A length of -1 (unknown) goes on to the
    // full read.
    if (length >= 0 && length <= 128) {
        host_link.pcboard_sys_form = PcboardSysForm::classic;
        return;
    }
    // A second read is needed because load_pcboard_sys fetches only the first 128 bytes. If it
    // fails, the tail stays empty and the form unchanged.
    if (!platform::file_read_all(run.pcboard_sys_path.view(), &bytes, 4096, &error)) return;
    host_link.pcboard_sys_form = pcboard_sys_form(bytes);
    // save_pcboard_sys writes these bytes back after the image, so the host's file keeps its extra
    // part. A file of 148 bytes leaves a tail of 20, just enough for host_node's word.
    if (bytes.size() > 128) host_link.pcboard_sys_tail = bytes.substr(128);
}

}  // namespace zorvane
