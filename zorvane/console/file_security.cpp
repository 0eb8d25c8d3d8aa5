// The file-security list and file passwords.
//
// An entry names a directory, a file-name pattern, the lowest security level and a password.
// Directories are compared as the Linux directories they reach: the mapped absolute directory
// of the file that will be opened against the mapped absolute directory of the entry, without
// regard to case or a trailing separator. Patterns are matched against the whole file name;
// an empty pattern covers no file.
#include "zorvane/console/file_security.h"

#include <filesystem>
#include <string>
#include <vector>

#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/call/readbas.h"
#include "zorvane/call/run_record.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/platform/device.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/util/filenames.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace zorvane {

namespace {

constexpr std::uint16_t list_open_error = 701;
constexpr int list_setup_line = 33;  // the PCBOARD.DAT line that names the list
constexpr std::string_view refusal_text = "Insufficient Download Security for";
// Markers of the host in the password field; they ask for no password.
constexpr std::string_view no_password_markers[] = {"FREEFILE", "NOTIME"};

// The absolute Linux path a DOS or Linux name reaches, without "." and ".." steps.
std::filesystem::path mapped_absolute(std::string_view name) {
    std::filesystem::path p(platform::map_dos_name(name));
    if (p.is_relative()) p = std::filesystem::path(platform::current_directory()) / p;
    return p.lexically_normal();
}

// A directory as text without a trailing separator ("/" stays "/").
std::string directory_text(const std::filesystem::path& p) {
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

struct SecurityEntry {
    Text<255> directory, pattern, password;
    std::int16_t level = 0;
};

constexpr int level_field = 10;

// The entry of one line: directory, pattern, level, password. A short entry protects as far
// as it goes: a missing level is 0 and a missing password is none.
SecurityEntry entry_of(const std::vector<std::string_view>& fields) {
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
    SecurityEntry e;
    e.directory = dir_field_form(field(0));
    e.pattern = dir_field_form(field(1));
    e.level = text_to_int(field_cut(field(2), level_field));
    e.password = dir_field_form(field(3));
    for (std::string_view marker : no_password_markers)
        if (e.password == marker) e.password.clear();
    return e;
}

// The list is read by lines, so that a blank line or an entry without its trailing comma
// cannot shift the fields of the entries after it. Blank and comment lines are skipped.
bool next_entry(SecurityEntry& e) {
    while (!readbas_eof()) {
        Text<255> line;
        readbas_line(line, 256);
        const std::vector<std::string_view> fields = split_line_fields(line.view());
        if (fields.empty()) continue;
        e = entry_of(fields);
        return true;
    }
    return false;
}

bool entry_covers_directory(const SecurityEntry& e, std::string_view file_directory) {
    if (e.directory.empty()) return true;
    return same_ignoring_case(directory_text(mapped_absolute(e.directory)), file_directory);
}

Text<128> asterisks(std::size_t n) {
    Text<128> t;
    for (std::size_t i = 0; i < n; ++i) t += "*";
    return t;
}

void refuse(std::string_view line) {
    call_rules.log_line(line, true);
    pause_if_paging();
}

}  // namespace

bool check_file_password(std::string_view shown_name, std::int16_t level, std::string_view password,
                         std::string_view refusal) {
    if (host.security_level < level) {
        macros.param_3 = shown_name;
        refuse(std::string(refusal) + " ($3$)");
        return false;
    }
    if (password.empty()) return true;
    macros.param_3 = shown_name;
    show_text("$YELLOW$Enter password for ($3$) access: ");
    Text<255> answer;
    line_input(answer, 20, false);
    new_line();
    if (answer.empty() || run.logoff_pending) return false;
    upcase_text(answer);
    Text<255> wanted(password);
    upcase_text(wanted);
    if (answer == wanted) return true;
    macros.param_3 = asterisks(answer.size());
    macros.param_4 = shown_name;
    refuse("Incorrect password ($3$) for ($4$)");
    return false;
}

bool file_access_allowed(std::string_view file_name, std::string_view list_name) {
    const std::filesystem::path file = mapped_absolute(file_name);
    const std::string directory = directory_text(file.parent_path());
    const std::string bare = file.filename().string();
    if (trimmed_right(list_name).empty())
        call_rules.setup_names_no_file(list_setup_line, list_open_error);
    openfile(list_name);
    if (!readbas.file_open_ok) call_rules.cant_open_error(list_open_error);
    SecurityEntry e;
    while (next_entry(e)) {
        if (!entry_covers_directory(e, directory)) continue;
        if (e.pattern.empty() || !wildcard_match(e.pattern, bare)) continue;
        readbas_close();
        const std::string_view shown =
            e.pattern == "*.*" ? std::string_view(bare) : e.pattern.view();
        return check_file_password(shown, e.level, e.password, refusal_text);
    }
    readbas_close();
    return true;
}

}  // namespace zorvane
