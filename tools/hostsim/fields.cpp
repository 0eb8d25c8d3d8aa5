// The fields of PCBOARD.SYS and of a user record as hostsim shows them.
#include <cstdio>
#include <string>

#include "tools/hostsim/board.h"
#include "zorvane/util/mbf.h"

namespace hostsim {

namespace sf = zorvane::sys_field;
namespace uf = zorvane::user_field;
using zorvane::Field;

// Built on the first call and kept for the life of the program, so callers may hold the reference.
// The order here is the order of printing. Offsets and widths come from the sys_field constants;
// the kind given beside each must fit the way its bytes are stored, because field_value trusts it
// and does not check the width of a number.
const std::vector<NamedField>& pcboard_sys_fields() {
    static const std::vector<NamedField> fields = {
        {"display switch", sf::display_switch, NamedField::text},
        {"printer switch", sf::printer_switch, NamedField::text},
        {"page bell", sf::page_bell, NamedField::text},
        {"alarm switch", sf::alarm_switch, NamedField::text},
        {"sysop next", sf::sysop_next, NamedField::text},
        {"error correction", sf::error_correction, NamedField::text},
        {"graphics", sf::graphics, NamedField::text},
        {"port speed", sf::port_speed, NamedField::text},
        {"connect speed", sf::connect_speed, NamedField::text},
        {"user number", sf::user_number, NamedField::word},
        {"first name", sf::first_name, NamedField::text},
        {"logon minute", sf::logon_minute, NamedField::word},
        {"prior minutes", sf::prior_minutes, NamedField::word},
        {"logon time", sf::logon_time, NamedField::text},
        {"time allowed", sf::time_allowed, NamedField::word},
        {"download limit K", sf::download_limit, NamedField::word},
        {"event adjustment", sf::event_adjustment, NamedField::word},
        {"credit", sf::credit, NamedField::word},
        {"language", sf::language, NamedField::text},
        {"full name", sf::full_name, NamedField::text},
        {"minutes left", sf::minutes_left, NamedField::word},
    };
    return fields;
}

// Same scheme as pcboard_sys_fields, for a user record. Bytes that no entry covers are still
// noticed: print_changes lists them by offset.
const std::vector<NamedField>& user_fields() {
    static const std::vector<NamedField> fields = {
        {"name", uf::name, NamedField::text},
        {"city", uf::city, NamedField::text},
        {"password", uf::password, NamedField::text},
        {"data phone", uf::data_phone, NamedField::text},
        {"home phone", uf::home_phone, NamedField::text},
        {"date last on", uf::last_date_on, NamedField::text},
        {"time last on", uf::last_time_on, NamedField::text},
        {"expert", uf::expert, NamedField::text},
        {"security level", uf::security_level, NamedField::byte},
        {"times on", uf::times_on, NamedField::word},
        {"page length", uf::page_length, NamedField::byte},
        {"uploads", uf::uploads, NamedField::word},
        {"downloads", uf::downloads, NamedField::word},
        {"bytes downloaded today", uf::bytes_today, NamedField::mbf},
        {"comment 1", uf::comment1, NamedField::text},
        {"comment 2", uf::comment2, NamedField::text},
        {"minutes used today", uf::minutes_today, NamedField::word},
        {"expiry date", uf::expiry_date, NamedField::text},
        {"security after expiry", uf::expired_level, NamedField::byte},
        {"last conference", uf::last_conference, NamedField::byte},
        {"total bytes downloaded", uf::total_down, NamedField::mbf},
        {"total bytes uploaded", uf::total_up, NamedField::mbf},
        {"conference shown", uf::conference_shown, NamedField::byte},
        {"work file number", uf::work_number, NamedField::byte},
        {"extra download K", uf::extra_download_k, NamedField::word},
    };
    return fields;
}

// Turns one field into text, for printing and for comparing in print_changes. The record must
// reach to the end of the field, as nothing here knows its length.
std::string field_value(const std::uint8_t* record, const NamedField& f) {
    const std::uint8_t* p = record + f.field.offset;
    switch (f.kind) {
        case NamedField::text:
            // Takes the full width, padding included, and the quotes make trailing blanks visible.
            return "\"" + std::string(reinterpret_cast<const char*>(p), f.field.width) + "\"";
        case NamedField::byte: return std::to_string(p[0]);
        // Low byte first, then read as signed: FE FF is 0xFFFE and shows as -2. Without the cast
        // it would show as 65534.
        case NamedField::word: return std::to_string(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
        case NamedField::mbf: {
            char s[32];
            // Byte counts are whole numbers, so no decimals are printed.
            std::snprintf(s, sizeof s, "%.0f", zorvane::mbf_double_to_real(p));
            return s;
        }
    }
    return {};
}

void print_record(const std::uint8_t* record, const std::vector<NamedField>& fields) {
    for (const NamedField& f : fields)
        std::printf("  %-24s %s\n", f.name, field_value(record, f).c_str());
}

namespace {

// The end is exclusive: a field at offset 10 with width 2 covers bytes 10 and 11 but not 12.
bool named(std::size_t offset, const std::vector<NamedField>& fields) {
    for (const NamedField& f : fields)
        if (offset >= f.field.offset && offset < f.field.offset + f.field.width) return true;
    return false;
}

}  // namespace

// Works in two passes: first the named fields by their printed values, then the bytes that belong
// to no field. A word whose two bytes both changed therefore counts once, while two changed bytes
// outside the fields count as two. The result is the number of lines printed, 0 when nothing was
// found. Both records must hold size bytes and reach the end of every listed field.
int print_changes(const std::uint8_t* before, const std::uint8_t* after, std::size_t size,
                  const std::vector<NamedField>& fields) {
    int changes = 0;
    for (const NamedField& f : fields) {
        const std::string old_value = field_value(before, f), new_value = field_value(after, f);
        // Compares the text, not the bytes, so a difference that field_value does not show, such
        // as a fraction in an mbf number, is not listed.
        if (old_value == new_value) continue;
        std::printf("  %s: %s \u2192 %s\n", f.name, old_value.c_str(), new_value.c_str());
        ++changes;
    }
    for (std::size_t i = 0; i < size; ++i) {
        // Bytes inside a field are skipped because the first pass has already dealt with them;
        // otherwise one change would be printed twice.
        if (before[i] == after[i] || named(i, fields)) continue;
        std::printf("  byte %zu: %u \u2192 %u\n", i, before[i], after[i]);
        ++changes;
    }
    return changes;
}

}  // namespace hostsim
