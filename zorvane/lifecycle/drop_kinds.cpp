// The table of drop-file kinds and the matching of their names.
#include "zorvane/lifecycle/drop_kinds.h"

#include "zorvane/util/strings.h"

namespace zorvane {

namespace {

// One row a kind, in the order a directory is searched (see drop_kinds.h for each column).
// clang-format off
constexpr DropKind kinds[] = {
    // name          found                        reader             line                     write-back                    Maximus
    {"PCBOARD.SYS",  DropFound::host_pcboard_sys, nullptr,           DropLine::standard,      DropWriteBack::pcboard_sys,   false},
    {"DOOR32.SYS",   DropFound::by_name,          parse_door32_sys,  DropLine::socket_handle, DropWriteBack::moduser_dat,   true},
    {"DOOR.SYS",     DropFound::by_name,          parse_door_sys,    DropLine::standard,      DropWriteBack::door_sys_bank, true},
    {"DORINFO#.DEF", DropFound::by_name,          parse_dorinfo_def, DropLine::standard,      DropWriteBack::none,          false},
};
// clang-format on

constexpr char node_mark = '#';
// Every character a node may be named by, in the order a directory is searched.
constexpr std::string_view node_characters = "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// The node of the character at `at` of `name`, whose other letters set the case it is read in.
std::optional<int> node_of(std::string_view name, std::size_t at) {
    const char c = name[at];
    if (c >= '1' && c <= '9') return c - '0';
    if (c == '0') return 10;
    if (!is_lower(c) && !is_upper(c)) return std::nullopt;
    bool name_lower = false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != at && (is_lower(name[i]) || is_upper(name[i]))) {
            name_lower = is_lower(name[i]);
            break;
        }
    const int letter = ascii_upper(c) - 'A';
    return is_lower(c) == name_lower ? 10 + letter : 11 + letter;
}

}  // namespace

std::span<const DropKind> drop_kinds() { return kinds; }

std::optional<int> drop_name_node(std::string_view kind_name, std::string_view file_name) {
    if (kind_name.size() != file_name.size()) return std::nullopt;
    int node = 0;
    for (std::size_t i = 0; i < kind_name.size(); ++i) {
        if (kind_name[i] == node_mark) {
            const std::optional<int> n = node_of(file_name, i);
            if (!n) return std::nullopt;
            node = *n;
        } else if (ascii_upper(kind_name[i]) != ascii_upper(file_name[i])) {
            return std::nullopt;
        }
    }
    return node;
}

const DropKind* drop_kind_named(std::string_view file_name, int* node) {
    for (const DropKind& k : kinds) {
        if (k.found != DropFound::by_name) continue;
        if (const std::optional<int> n = drop_name_node(k.name, file_name)) {
            if (node) *node = *n;
            return &k;
        }
    }
    return nullptr;
}

std::vector<std::string> drop_names_to_try(const DropKind& k) {
    const std::string name = k.name;
    const std::size_t mark = name.find(node_mark);
    if (mark == std::string::npos) return {name};
    std::vector<std::string> out;
    for (char c : node_characters) {
        std::string n = name;
        n[mark] = c;
        out.push_back(std::move(n));
    }
    return out;
}

std::string drop_kind_names() {
    std::string out;
    const std::size_t count = std::size(kinds);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += i + 1 == count ? " or " : ", ";
        std::string name = kinds[i].name;
        for (char& c : name)
            if (c == node_mark) c = 'n';
        out += name;
    }
    return out;
}

}  // namespace zorvane
