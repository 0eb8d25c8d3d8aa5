// The host text-file reader: lines and comma-separated fields of PCBOARD.DAT and the lists.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zorvane/files/file_layer.h"
#include "zorvane/util/saved_text.h"
#include "zorvane/util/text.h"

namespace zorvane {

struct ReadbasState {
    bool file_open_ok = false;
    PathText current_readbas_name;
    char comment_char = '#';
    TextFile file;
    std::uint8_t* buffer = nullptr;  // allocated exactly while a file is open
    int pending = -1;                // a byte read ahead by the field reader
};
extern ReadbasState readbas;

void openfile(std::string_view name);
bool readbas_eof();
void readbas_close();
// Each destination gets at most max-1 characters; beyond the end a line reads as Ctrl-Z.
void readbas_line(Text<255>& destination, int max);
void readbas_clean_line(Text<255>& destination, int max);
void readbas_int(std::int16_t& destination);
void readbas_flag(bool& destination);
void readbas_saved(SavedText& destination);
void readbas_skip(int n);
void readbas_field(Text<255>& destination, int max);
void readbas_dir_field(Text<255>& destination);
void readbas_int_field(std::int16_t& destination);

// The cleaning rule of readbas_clean_line on a text already read (also used by xlat).
void clean_line(Text<255>& line);

// The comma-separated fields of one line, each without its leading blanks. A field that
// begins with the comment character ends the line; a blank line has no fields.
std::vector<std::string_view> split_line_fields(std::string_view line);
// A field as readbas_field keeps it: beyond max characters each further one replaces the last.
Text<255> field_cut(std::string_view field, int max);
// A field as readbas_dir_field keeps it: at most 65 characters, upper-cased, one trailing
// backslash removed.
Text<255> dir_field_form(std::string_view field);

}  // namespace zorvane
