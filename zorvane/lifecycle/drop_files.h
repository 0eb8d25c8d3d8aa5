// The drop files of today's BBS hosts, read as pure functions over their bytes: DOOR32.SYS,
// DOOR.SYS (31, 51 or 52 lines), DORINFO1.DEF, the PCBOARD.SYS forms past 128 bytes, USERS.SYS, and
// the door's own HOST.CFG that stands in for PCBOARD.DAT. Nothing here touches a file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/lifecycle/host_files.h"

namespace zorvane {

// A reader's complaint: the 1-based line it is about (0: the file as a whole) and what is wrong.
struct DropFileError {
    int line = 0;
    std::string what;
};

// What a host tells the door about its caller, whichever drop file said it.
struct DropCaller {
    int line_count = 0;
    int comm_type = 0;   // DOOR32.SYS line 1: 0 local/standard I/O, 1 serial, 2 socket
    int handle = -1;     // DOOR32.SYS line 2
    bool local = false;  // DOOR.SYS line 1 "COM0"
    long baud = 0;
    std::string bbs_id;      // DOOR32.SYS line 4: the board's name or the host's own
    std::string board_name;  // the board's name where the file gives it; empty: it does not
    int user_number = 1;
    std::string real_name;
    std::string alias;  // empty when the file has none
    int security = 0;
    int minutes_left = 0;
    int seconds_left = 0;  // the same time in seconds, where the host gives seconds
    char graphics = 'N';   // 'Y' ANSI, 'N' none, '7' seven-bit
    bool utf8 = false;     // the emulation line says UTF-8
    int page_length = 0;   // 0: not given
    bool expert = false;
    int node = 0;
    std::string location, home_phone, data_phone, comment, sysop_name;
    std::string last_date_on;  // YYMMDD, empty when not given
    int times_on = 0, uploads = 0, downloads = 0;
    std::optional<int> minute_bank;  // DOOR.SYS line 42 (the long form)

    // The name the door calls the caller by: the alias when there is one.
    const std::string& name() const { return alias.empty() ? real_name : alias; }
};

struct DropFileRead {
    std::optional<DropCaller> caller;
    DropFileError error;  // when there is no caller
};

// The lines of a text file: LF, CR LF or a mix end them; trailing blanks, tabs, NULs and
// Ctrl-Z are cut from each; an end of file after the last line end adds no line.
std::vector<std::string_view> drop_file_lines(std::string_view bytes);
// A number as the readers take one from a line: blanks, tabs and end-of-line padding around
// it, a '+' allowed.
std::optional<long> drop_file_number(std::string_view text);

DropFileRead parse_door32_sys(std::string_view bytes);
DropFileRead parse_door_sys(std::string_view bytes);
// DORINFO1.DEF (12 or 13 lines). The file holds no node: its name does (drop_kinds.h).
DropFileRead parse_dorinfo_def(std::string_view bytes);

// PCBOARD.SYS past its classic 128 bytes.
enum class PcboardSysForm {
    classic,   // 128 bytes
    extended,  // 144 (Synchronet: binary ANSI flag at 128) or 148 (Icy Board)
    wwiv,      // 144, ASCII "1"/"0" at 128: seconds at offsets 61 and 109
};
PcboardSysForm pcboard_sys_form(std::string_view bytes);

// USERS.SYS (header and fixed record, 258 bytes or more) as the door's user record.
struct UsersSysRead {
    std::optional<UserRecord> record;
    std::int16_t security = 0;
    DropFileError error;
};
UsersSysRead parse_users_sys(std::string_view bytes);

// The "name = value" lines of HOST.CFG and of the door's other settings files: '#' or ';' starts
// a comment, blank lines are skipped. `apply` is given each name, value and line number and
// answers whether it knows the name and takes the value; the first line it refuses (or one
// without "=") is the error returned, with its line number.
using SettingLineApply =
    std::function<bool(std::string_view name, std::string_view value, int line)>;
std::optional<DropFileError> parse_setting_lines(std::string_view bytes,
                                                 const SettingLineApply& apply);

// HOST.CFG: what PCBOARD.DAT gives in the PCBoard way, for a door run from a drop file.
// "key = value" lines; '#' or ';' starts a comment. Paths are relative to the door's directory.
struct HostDefaults {
    std::string board_name;                 // empty: the host's name from the drop file
    std::string sysop_name;                 // empty: the drop file's, else "Sysop"
    std::string caller_log = "CALLER.LOG";  // empty or "none": no caller log
    bool multi_node = true;
    int keyboard_timeout = 10;
    std::string default_colour = "0;37";
    std::string logoff_display;
    std::string security_list;
    std::string node_status_file;
    bool allow_all_chars = false;
    std::string event_time;  // HH:MM, empty: no event
    int event_margin = 5;
    // The host's user record that takes the minutes back (Maximus's lastus.bbs), `{task}`
    // standing for the node as two lower-case hex digits and `{node}` for it in decimal;
    // empty: the record beside the drop file, if there is one.
    std::string lastus_file;
    // false: the host reads nothing back (ENiGMA, WWIV, Mystic, Talisman): nothing is written
    // back at the end, nor checked at start-up.
    bool write_back = true;
};
struct HostDefaultsRead {
    std::optional<HostDefaults> defaults;
    DropFileError error;
};
HostDefaultsRead parse_host_defaults(std::string_view bytes);
// A HOST.CFG path with `{task}` and `{node}` replaced for the node; nothing when it holds
// another `{...}` or an unclosed one.
std::optional<std::string> with_node(std::string_view path, int node);

}  // namespace zorvane
