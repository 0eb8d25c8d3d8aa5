// The host's interface files: PCBOARD.SYS (the call in progress), the user file (one 400-byte
// record per user) and PCBOARD.DAT (the board's configuration, one value per line).
#include "zorvane/lifecycle/host_files.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include "zorvane/call/readbas.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/device.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/door_record.h"
#include "zorvane/util/filenames.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace zorvane {

namespace {

constexpr std::uint16_t pcboard_sys_create_error = 112;
constexpr std::uint16_t pcboard_dat_open_error = 108;
constexpr std::uint32_t pcboard_sys_size = 128;
constexpr std::uint32_t user_record_size = 400;
constexpr std::size_t first_blanked_byte = 9;
constexpr int create_op = 1;  // "CREAT" in the DOS error line
constexpr int user_file_line = 29;
constexpr std::uint16_t user_read_open_error = 9999;
constexpr std::uint16_t user_write_open_error = 9998;

// --- PCBOARD.SYS ---------------------------------------------------------------------------

bool door_batch_deleted_in(char mode) {
    return std::string_view(door_batch_modes).find(mode) != std::string_view::npos;
}

[[noreturn]] void refuse_invalid_caller(const PcboardSys& sys) {
    if (door_batch_deleted_in(run.mode_letter)) dos_delete(run.door_batch_path);
    macros.param_6w = sys.uword(sys_field::user_number);
    fatal_error("Not Logged In or Invalid User Number in PCBOARD.SYS! U=$6W$");
}

template <std::size_t N>
Text<N> trimmed_field(const PcboardSys& sys, Field f) {
    return Text<N>(trimmed_right(sys.text(f)));
}

void derive_call_values(const PcboardSys& sys) {
    output.local_login = sys.ch(sys_field::connect_speed) == 'L';
    host.baud_text = trimmed_field<8>(sys, sys_field::connect_speed);
    output.graphics_mode = sys.ch(sys_field::graphics) == 'Y';
    host.first_name = trimmed_field<20>(sys, sys_field::first_name);
    host.language = trimmed_field<4>(sys, sys_field::language);
}

// --- the user record -----------------------------------------------------------------------

// A YYMMDD date as a number that sorts across the century: two-digit years below 80 are
// 20YY, the others 19YY. Nothing for a date that is not six digits.
std::optional<long> full_date(std::string_view yymmdd) {
    if (yymmdd.size() != 6) return std::nullopt;
    long n = 0;
    for (char c : yymmdd) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n + (n / 10000 < 80 ? 20000000L : 19000000L);
}

// An all-zero (or unreadable) expiry date means none. Dates are compared with their century,
// not as text, which would keep 2000-2009 dates from ever expiring and let 1999 outlive 2026.
bool expired(const UserRecord& u) {
    if (!host.board_setup.expiry_enforced) return false;
    const std::string_view expiry = u.text(user_field::expiry_date);
    if (expiry == "000000") return false;
    const std::optional<long> until = full_date(expiry);
    const std::optional<long> today = full_date(date_yymmdd().view());
    return until && today && *until < *today;
}

std::int16_t conference_of(const UserRecord& u) {
    std::int16_t c = u.byte(user_field::last_conference);
    if (c == 255) c = u.word(user_field::last_conference_word);
    return c < 0 || c > host.highest_conference ? 0 : c;
}

// --- PCBOARD.DAT ---------------------------------------------------------------------------

using LineReader = void (*)(BoardSetup&);

template <SavedText BoardSetup::*M>
void saved_line(BoardSetup& b) {
    readbas_saved(b.*M);
}
template <bool BoardSetup::*M>
void flag_line(BoardSetup& b) {
    readbas_flag(b.*M);
}
template <std::int16_t BoardSetup::*M>
void number_line(BoardSetup& b) {
    readbas_int(b.*M);
}
// Capacities are in characters; the reader keeps one character fewer than its maximum.
template <auto M, int Capacity>
void text_line(BoardSetup& b) {
    Text<255> line;
    readbas_line(line, Capacity + 1);
    b.*M = line;
}
template <auto M, int Capacity>
void clean_text_line(BoardSetup& b) {
    Text<255> line;
    readbas_clean_line(line, Capacity + 1);
    b.*M = line;
}
template <int I>
void sysop_macro_line(BoardSetup& b) {
    readbas_saved(b.sysop_macros[I]);
}

// The fourth character of the port line is the port digit; anything else ("NONE") is none.
void port_line(BoardSetup& b) {
    clean_text_line<&BoardSetup::serial_port, 254>(b);
    const char digit = b.serial_port.size() >= 4 ? b.serial_port[3] : ' ';
    b.port_number = digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

// The lines of PCBOARD.DAT the door reads, in file order; every other line is skipped.
struct SetupLine {
    int line;
    LineReader read;
};
constexpr SetupLine setup_lines[] = {
    {2, saved_line<&BoardSetup::sysop_name>},
    {5, flag_line<&BoardSetup::local_graphics>},
    {29, saved_line<&BoardSetup::user_file>},
    {30, saved_line<&BoardSetup::caller_log>},
    {33, saved_line<&BoardSetup::security_list>},
    {41, saved_line<&BoardSetup::node_status_file>},
    {47, saved_line<&BoardSetup::logoff_display>},
    {52, port_line},
    {56, saved_line<&BoardSetup::off_hook_command>},
    {57, flag_line<&BoardSetup::cts_ignored>},
    {61, flag_line<&BoardSetup::off_hook_after>},
    {71, flag_line<&BoardSetup::allow_all_chars>},
    {78, flag_line<&BoardSetup::sysop_next_at_logoff>},
    {81, flag_line<&BoardSetup::expiry_enforced>},
    {82, flag_line<&BoardSetup::escape_option>},
    {89, number_line<&BoardSetup::keyboard_timeout>},
    {90, flag_line<&BoardSetup::multi_node>},
    {91, saved_line<&BoardSetup::node_id>},
    {93, number_line<&BoardSetup::node_chat_timing>},
    {94, saved_line<&BoardSetup::board_name>},
    {96, text_line<&BoardSetup::archive_extension, 4>},
    {97, sysop_macro_line<0>},
    {98, sysop_macro_line<1>},
    {99, sysop_macro_line<2>},
    {100, sysop_macro_line<3>},
    {101, sysop_macro_line<4>},
    {102, sysop_macro_line<5>},
    {103, sysop_macro_line<6>},
    {104, sysop_macro_line<7>},
    {105, sysop_macro_line<8>},
    {106, sysop_macro_line<9>},
    {110, text_line<&BoardSetup::default_colour, 10>},
    {111, text_line<&BoardSetup::default_intensity, 4>},
    {112, flag_line<&BoardSetup::event_active>},
    {113, clean_text_line<&BoardSetup::event_time, 7>},
    {114, number_line<&BoardSetup::event_margin>},
    {116, flag_line<&BoardSetup::event_no_shortening>},
    {119, number_line<&BoardSetup::printer_number>},
};
constexpr int last_conference_line = 108;

// Characters 21 and 22 of the first line carry the host's version.
void check_version(const Text<255>& version) {
    if (version.size() >= 22 && version[20] == '1' && version[21] == '4') return;
    screen_write("Warning: not tested with this version of PCBoard!\r\n");
}

// Entry 0 of the named colours: intensity, ";", colour; shown once on the local screen.
void set_default_colour(BoardSetup& b) {
    if (b.default_intensity == "1") b.default_intensity = "0;1";
    Text<12> colour(b.default_intensity);
    colour += ";";
    colour += b.default_colour;
    output.named_colours[0] = colour;
    screen_write("\x1b[" + colour.str() + "m");
}

void read_setup_lines(BoardSetup& b) {
    int at = 2;  // the next line to be read
    for (const SetupLine& s : setup_lines) {
        readbas_skip(s.line - at);
        if (at <= last_conference_line && s.line > last_conference_line)
            host.highest_conference = 0;
        s.read(b);
        at = s.line + 1;
    }
}

void set_caller_log_name(const BoardSetup& b) {
    savestr(run.caller_log_name, b.caller_log.view());
    if (b.multi_node) append_saved(run.caller_log_name, b.node_id.view());
}

// --- work names ----------------------------------------------------------------------------

// The work number followed by a suffix, upper-cased.
Text<50> work_name(const Text<8>& n, std::string_view suffix) {
    Text<50> t(n);
    t += suffix;
    upcase_text(t);
    return t;
}

Text<50> as_root_path(const Text<50>& name) {
    Text<50> path("\\");
    path += name;
    return path;
}

// --- typed characters ----------------------------------------------------------------------

// A user file must be whole 400-byte records: anything else is another file (a typo on line
// 29, a copied configuration) and is never read or written as one. Told the length by the
// read of the caller's record, before it reads.
void check_user_file_length(std::int64_t size) {
    if (size < 0 || size % user_record_size == 0) return;
    macros.param_3 = trimmed_right(host.board_setup.user_file.view());
    macros.param_7l = static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX));
    fatal_error("Not a user file: $3$ is $7L$ bytes, not whole 400-byte records");
}

void check_pcboard_sys_replaceable() {
    int error = platform::dos_ok;
    if (platform::file_replace_possible(run.pcboard_sys_path.view(), &error)) return;
    name_current_file(run.pcboard_sys_path.view());
    note_file_failure(run.pcboard_sys_path);
    cant_open_error(pcboard_sys_create_error);
}

void check_user_file_writable() {
    const PathText name(trimmed_right(host.board_setup.user_file.view()));
    int error = platform::dos_ok;
    const int handle = platform::file_open(name.view(), 2, &error);
    if (handle >= 0) {
        platform::file_close(handle);
        return;
    }
    name_current_file(name);
    note_file_failure(name.view());
    cant_open_error(user_write_open_error);
}

}  // namespace

PathText trace_name() {
    const std::string capfile = platform::env_value("CAPFILE");
    if (!capfile.empty()) return PathText(capfile);
    PathText name("DEBUG");
    if (host.board_setup.multi_node) name += host.board_setup.node_id.view();
    name += ".OUT";
    return name;
}

bool caller_valid(const PcboardSys& sys) {
    const std::string_view number = sys.text(sys_field::user_number);
    return sys.byte(sys_field::full_name) > 32 && number != "  " && number != "-1";
}

void load_pcboard_sys() {
    PcboardSys& sys = host.pcboard_sys_image;
    const std::int64_t length = fetch_record(run.pcboard_sys_path, 0, sys.bytes, pcboard_sys_size);
    keep_pcboard_sys_tail(length);
    if (!caller_valid(sys)) refuse_invalid_caller(sys);
    derive_call_values(sys);
}

// The new content goes to a file beside the old one and replaces it only once it is complete
// and on disk: a full disk or a crash leaves the host the old PCBOARD.SYS, never an empty one.
void save_pcboard_sys() {
    name_current_file(run.pcboard_sys_path.view());
    platform::ReplaceFile r;
    int error = platform::dos_ok;
    // A host's PCBOARD.SYS of today's hosts is never written through a symbolic link.
    const platform::Links links =
        drop_file_mode() ? platform::Links::refuse : platform::Links::follow;
    if (!platform::file_replace_begin(run.pcboard_sys_path, &r, &error, links)) {
        if (error != platform::dos_ok) dos_error_report(error, create_op);
        cant_open_error(pcboard_sys_create_error);
    }
    dos_write(r.handle, host.pcboard_sys_image.bytes, pcboard_sys_size);
    const std::string& tail = host_link.pcboard_sys_tail;  // a host's bytes past 128
    if (!file_layer.write_short && !tail.empty()) dos_write(r.handle, tail.data(), tail.size());
    if (file_layer.write_short) {
        const long written = file_layer.last_write_count;
        platform::file_replace_abandon(&r);
        write_failure(written, pcboard_sys_size);
    }
    if (!platform::file_replace_commit(&r, &error)) {
        note_file_failure(run.pcboard_sys_path);
        write_failure(0, pcboard_sys_size);
    }
}

void blank_pcboard_sys() {
    std::fill(std::begin(host.pcboard_sys_image.bytes) + first_blanked_byte,
              std::end(host.pcboard_sys_image.bytes), static_cast<std::uint8_t>(' '));
    save_pcboard_sys();
}

void setup_names_no_file(int line, std::uint16_t code) {
    macros.param_3 = join_path(run.system_dir, "PCBOARD.DAT");
    macros.param_5w = code;
    macros.param_6w = static_cast<std::uint16_t>(line);
    fatal_error("[$5W$] Can't open: no file is named on line $6W$ of $3$");
}

void read_user_slot(std::uint16_t n, UserRecord& record) {
    const std::string_view name = host.board_setup.user_file.view();
    if (trimmed_right(name).empty()) setup_names_no_file(user_file_line, user_read_open_error);
    fetch_record(name, static_cast<std::uint32_t>(n - 1), record.bytes, user_record_size,
                 check_user_file_length);
}

void write_user_slot(std::uint16_t n, const UserRecord& record) {
    const std::string_view name = host.board_setup.user_file.view();
    if (trimmed_right(name).empty()) setup_names_no_file(user_file_line, user_write_open_error);
    store_record(name, static_cast<std::uint32_t>(n - 1), record.bytes, user_record_size);
}

void load_user_record() {
    UserRecord& u = host.user_record;
    read_user_slot(host.pcboard_sys_image.uword(sys_field::user_number), u);
    host.security_level =
        expired(u) ? u.byte(user_field::expired_level) : u.byte(user_field::security_level);
    host.current_conference = conference_of(u);
    host.full_name = trimmed_field<30>(host.pcboard_sys_image, sys_field::full_name);
}

void save_user_record() {
    write_user_slot(host.pcboard_sys_image.uword(sys_field::user_number), host.user_record);
}

void check_write_back_possible(bool local) {
    if (!local) check_pcboard_sys_replaceable();
    check_user_file_writable();
}

void load_board_setup() {
    BoardSetup& b = host.board_setup;
    openfile(join_path(run.system_dir, "PCBOARD.DAT"));
    if (!readbas.file_open_ok) cant_open_error(pcboard_dat_open_error);
    readbas_clean_line(b.version, 256);
    check_version(b.version);
    read_setup_lines(b);
    set_default_colour(b);
    readbas_close();
    set_caller_log_name(b);
    host.seven_bit = host.pcboard_sys_image.ch(sys_field::graphics) == '7';
}

void build_work_names() {
    const Text<8> n = int_to_text(host.user_record.byte(user_field::work_number));
    host.scratch_name = work_name(n, host.board_setup.archive_extension);
    host.scratch_path = as_root_path(host.scratch_name);
    host.result_file = "\\$DOOR.RES";
    host.mail_name = work_name(n, host.board_setup.archive_extension);
    host.mail_path = as_root_path(host.mail_name);
    host.text_name = work_name(n, ".TXT");
    host.text_path = as_root_path(host.text_name);
    host.trace_file_name = trace_name();
}

}  // namespace zorvane
