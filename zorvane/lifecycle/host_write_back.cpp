// The end of a call in drop-file mode. The net minutes are the credit field that every time
// adjustment of the call has added to. What is written back is the drop-file kind's (see
// drop_kinds.h):
//   MODUSER.DAT      beside the drop file (a signed minute adjustment on line 9)
//   DOOR.SYS bank    line 42 of a 52-line DOOR.SYS, the minute bank, replaced atomically
//   PCBOARD.SYS      (a host's, without PCBOARD.DAT) as the PCBoard way writes it, with the
//                    host's own time fields and every byte past 128 as they were; USERS.SYS
//                    is never written
//   LASTUS.BBS       Maximus's user record, the one HOST.CFG names (lastus_file: then the
//                    drop file's own read-back is left out) or else one beside DOOR.SYS or
//                    DOOR32.SYS: minutes left at offset 110, in place
// Whatever the door writes back is checked at start-up; a write that fails at the end is
// fatal (exit code 99), never a silent loss.
#include "zorvane/lifecycle/host_write_back.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "zorvane/lifecycle/drop_files.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/sysop/sysop_keys.h"

namespace zorvane {

namespace {

constexpr int bank_line = 42;
// A host's file is never written through a symbolic link (it could lead anywhere).
constexpr platform::Links links = platform::Links::refuse;

// The file and the system's reason (the DOS code where the system gave none).
[[noreturn]] void write_back_failed(const std::string& path, int code) {
    const int err = platform::last_file_errno();
    const std::string reason =
        err != 0 ? platform::error_text(err) : "DOS error " + std::to_string(code);
    fatal_error(path + ": cannot be written back (" + reason + ")");
}

// The new content goes to a file beside the old one and replaces it when complete.
void replace_file(const std::string& path, std::string_view bytes) {
    platform::ReplaceFile r;
    int error = platform::dos_ok;
    if (!platform::file_replace_begin(path, &r, &error, links)) write_back_failed(path, error);
    const long n = platform::file_write(r.handle, bytes.data(), bytes.size(), &error);
    if (n != static_cast<long>(bytes.size())) {
        platform::file_replace_abandon(&r);
        write_back_failed(path, error == platform::dos_ok ? platform::dos_disk_full : error);
    }
    if (!platform::file_replace_commit(&r, &error)) write_back_failed(path, error);
}

// Names beside the drop file follow its case: a host that writes door32.sys reads moduser.dat.
std::string beside_drop_file(const char* upper_name) {
    std::string name = upper_name;
    const std::string& drop = host_link.drop_file;
    const std::string base = drop.substr(drop.find_last_of('/') + 1);
    if (std::any_of(base.begin(), base.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return host_link.drop_dir + "/" + name;
}

// The user record as it is now; one that cannot be read or has no minutes field stops the door.
std::string read_lastus(const std::string& path) {
    std::string bytes;
    int error = platform::dos_ok;
    if (!platform::file_read_all(path, &bytes, lastus_minutes_offset + 2, &error))
        write_back_failed(path, error);
    if (bytes.size() < lastus_minutes_offset + 2)
        fatal_error(path + ": cannot be written back (" + std::to_string(bytes.size()) +
                    " bytes: too short for the minutes left at offset " +
                    std::to_string(lastus_minutes_offset) + ")");
    return bytes;
}

void write_lastus(int net) {
    const std::string& path = host_link.lastus_path;
    if (path.empty()) return;
    const std::string bytes = read_lastus(path);
    int error = platform::dos_ok;
    const auto at = static_cast<std::size_t>(lastus_minutes_offset);
    const auto before = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                                   static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    const std::uint16_t after = lastus_minutes(before, net);
    const std::uint8_t field[2] = {static_cast<std::uint8_t>(after & 0xFF),
                                   static_cast<std::uint8_t>(after >> 8)};
    if (!platform::file_write_at(path, lastus_minutes_offset, field, 2, &error, links))
        write_back_failed(path, error);
}

// A new file can take the place of `path`: its directory takes a new file.
void check_replaceable(const std::string& path) {
    int error = platform::dos_ok;
    if (!platform::file_replace_possible(path, &error, links)) write_back_failed(path, error);
}

// The record is there, a user record, and can be written in place.
void check_lastus_writable() {
    const std::string& path = host_link.lastus_path;
    if (path.empty()) return;
    if (host_link.lastus_named && platform::path_kind(path) == platform::PathKind::none)
        fatal_error(path + ": the user record that HOST.CFG names (lastus_file) is not there");
    // A directory is refused by the open ("Is a directory").
    int error = platform::dos_ok;
    const int handle = platform::file_open(path, 2, &error, links);
    if (handle < 0) write_back_failed(path, error);
    platform::file_close(handle);
    read_lastus(path);
}

void write_door_sys(int net) {
    const std::optional<std::string> rewritten = door_sys_with_bank(host_link.drop_bytes, net);
    if (rewritten) replace_file(host_link.drop_file, *rewritten);
}

// The host's own time fields come back as it wrote them; the minutes left in its units.
void restore_host_times() {
    PcboardSys& s = host.pcboard_sys_image;
    const PcboardSys& was = host_link.pcboard_sys_as_read;
    std::int64_t left = minutes_left();
    for (Field f : {sys_field::logon_minute, sys_field::prior_minutes, sys_field::logon_time,
                    sys_field::time_allowed, sys_field::event_adjustment})
        std::copy(was.at(f), was.at(f) + f.width, s.bytes + f.offset);
    if (host_link.pcboard_sys_form == PcboardSysForm::wwiv) left *= 60;
    s.set_word(sys_field::minutes_left, clamp_minutes(std::max<std::int64_t>(left, 0)));
}

// What the kind writes back of its own. A user record named by HOST.CFG says which host this
// is (Maximus): that record is what goes back, and the drop file's read-back is left out.
DropWriteBack own_write_back() {
    return host_link.lastus_named ? DropWriteBack::none : host_link.kind->write_back;
}

}  // namespace

std::string moduser_dat(int net_minutes) {
    return std::string(8, '\n') + std::to_string(net_minutes) + "\n";
}

std::optional<std::string> door_sys_with_bank(std::string_view door_sys, int net_minutes) {
    // Line 42 as the reader took it: what the next call reads is what is written here. The
    // number and the blanks around it are replaced; the padding after it stays as it was.
    const std::vector<std::string_view> lines = drop_file_lines(door_sys);
    if (lines.size() < bank_line) return std::nullopt;
    const std::string_view line = lines[bank_line - 1];
    const std::optional<long> bank = drop_file_number(line);
    if (!bank || *bank < std::numeric_limits<int>::min() || *bank > std::numeric_limits<int>::max())
        return std::nullopt;  // the reader refuses such a file
    const std::size_t start = static_cast<std::size_t>(line.data() - door_sys.data());
    std::size_t end = start + line.size();
    while (end < door_sys.size() && (door_sys[end] == ' ' || door_sys[end] == '\t')) ++end;
    // Never below 0, and never past what the reader takes back.
    const long long after = std::clamp<long long>(static_cast<long long>(*bank) + net_minutes, 0,
                                                  std::numeric_limits<int>::max());
    std::string out(door_sys.substr(0, start));
    out += std::to_string(after);
    out += door_sys.substr(end);
    return out;
}

std::uint16_t lastus_minutes(std::uint16_t before, int net_minutes) {
    return static_cast<std::uint16_t>(std::clamp<long>(long{before} + net_minutes, 0, 65535));
}

std::vector<std::string> host_replaced_files() {
    if (!drop_file_mode()) return {};
    switch (own_write_back()) {
        case DropWriteBack::none: break;
        case DropWriteBack::moduser_dat: return {beside_drop_file("MODUSER.DAT")};
        case DropWriteBack::door_sys_bank: return {host_link.drop_file};
        case DropWriteBack::pcboard_sys: return {run.pcboard_sys_path.str()};
    }
    return {};
}

void check_host_write_back_possible() {
    // A LOCAL run writes nothing back, nor does a run for a host that reads nothing back.
    if (run.local_mode || !drop_file_mode() || !host_link.write_back) return;
    switch (own_write_back()) {
        case DropWriteBack::none: break;
        case DropWriteBack::moduser_dat: check_replaceable(beside_drop_file("MODUSER.DAT")); break;
        case DropWriteBack::door_sys_bank:
            if (door_sys_with_bank(host_link.drop_bytes, 0)) check_replaceable(host_link.drop_file);
            break;
        case DropWriteBack::pcboard_sys: check_replaceable(run.pcboard_sys_path.str()); break;
    }
    check_lastus_writable();
}

void host_write_back() {
    if (run.local_mode) {  // a LOCAL run leaves the host's files alone
        close_status_area();
        return;
    }
    if (!drop_file_mode() || !host_link.write_back) return;
    const int net = host.pcboard_sys_image.word(sys_field::credit);
    // Maximus's record first: it is the one its host reads, and a drop directory the host
    // has already cleared must not cost it.
    write_lastus(net);
    switch (own_write_back()) {
        case DropWriteBack::none: break;
        case DropWriteBack::moduser_dat:
            replace_file(beside_drop_file("MODUSER.DAT"), moduser_dat(net));
            break;
        case DropWriteBack::door_sys_bank: write_door_sys(net); break;
        case DropWriteBack::pcboard_sys:
            if (run.logoff_pending) {
                blank_pcboard_sys();
            } else {
                restore_host_times();
                save_pcboard_sys();
            }
            break;
    }
}

}  // namespace zorvane
