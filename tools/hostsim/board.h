// hostsim's board: the files a host keeps in its system directory, how they are made, and
// how they are read back after a door has run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorvane/lifecycle/host_files.h"

namespace hostsim {

// What `hostsim make` (and a new logon by `hostsim run`) is asked for.
struct BoardOptions {
    int user = 2;              // the caller's record number (1 is the sysop)
    char graphics = 'N';       // Y ANSI, N none, 7 seven-bit
    bool local_speed = false;  // connect speed "Local": no caller on the line
    std::string connect_speed = "2400";
    int time_allowed = 60;
    std::string event;  // HH:MM, empty: no scheduled event
    int event_margin = 5;
    int keyboard_timeout = 10;
    std::string node;  // node identifier of a multi-node board, empty: single node
    int printer = 0;
    std::optional<int> page_length;  // of the caller's record
    std::optional<int> security;     // of the caller's record
    std::string language;            // language suffix of the call
    bool dos_paths = false;          // PCBOARD.DAT names its files as C:\NAME, C: being DIR
    bool force = false;
    std::string dropfile;  // make: a drop file as today's hosts write it (drop_board.h)
    bool socket = false;   // make: DOOR32.SYS in socket mode
};

// Where the board's files are, as PCBOARD.DAT names them and as Linux paths.
struct BoardPaths {
    std::string dir;        // the system directory (absolute)
    std::string user_file;  // Linux paths
    std::string caller_log;
    bool dos_paths = false;
};

inline constexpr int user_count = 4;
inline constexpr const char* settings_file_name = "KAIRON.CFG";
inline constexpr const char* board_title = "Hostsim Test Board";  // PCBOARD.DAT line 94

// --- making -----------------------------------------------------------------------------
// Writes every file of a new board; false (with a message on stderr) when DIR holds a board
// and `force` is not set, or a file cannot be written.
bool make_board(const std::string& dir, const BoardOptions& options);
// A new PCBOARD.SYS for user n of the board's user file, as a host writes it at logon.
zorvane::PcboardSys logon_record(const zorvane::UserRecord& user, int n,
                                 const BoardOptions& options);

// --- reading back -----------------------------------------------------------------------
// Reads PCBOARD.DAT; a board made with DOS paths sets ZORDRIVE_C to DIR (unless it is set).
std::optional<BoardPaths> read_board(const std::string& dir);
std::optional<zorvane::PcboardSys> read_pcboard_sys(const std::string& dir);
bool write_pcboard_sys(const std::string& dir, const zorvane::PcboardSys& sys);
std::optional<zorvane::UserRecord> read_user(const BoardPaths& board, int n);

// --- showing ----------------------------------------------------------------------------
struct NamedField {
    const char* name;
    zorvane::Field field;
    enum Kind { text, byte, word, mbf } kind;
};
// The fields of each record as hostsim names them.
const std::vector<NamedField>& pcboard_sys_fields();
const std::vector<NamedField>& user_fields();
std::string field_value(const std::uint8_t* record, const NamedField& f);
// "name: value" lines for every field.
void print_record(const std::uint8_t* record, const std::vector<NamedField>& fields);
// "name: old -> new" lines for the fields that differ, and the offsets of other bytes.
int print_changes(const std::uint8_t* before, const std::uint8_t* after, std::size_t size,
                  const std::vector<NamedField>& fields);

}  // namespace hostsim
