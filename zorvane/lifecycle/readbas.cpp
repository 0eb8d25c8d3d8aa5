// Placeholder: replaced when this module is built.
#include "zorvane/lifecycle/readbas.h"

#include "zorvane/platform/device.h"

namespace zorvane {

// One shared state for the whole program; read_driver_type clears its file_open_ok before
// reporting a settings file that cannot be opened.
ReadbasState readbas;

void openfile([[maybe_unused]] std::string_view name) {}
// The empty braces value-initialise the bool, so the answer is false whatever was opened or read.
bool readbas_eof() { return {}; }
void readbas_close() {}
// Leaves the destination as passed in, so a caller still holds its earlier text; max has no
// effect.
void readbas_line([[maybe_unused]] Text<255>& destination, [[maybe_unused]] int max) {}
void readbas_clean_line([[maybe_unused]] Text<255>& destination, [[maybe_unused]] int max) {}
void readbas_int([[maybe_unused]] std::int16_t& destination) {}
void readbas_flag([[maybe_unused]] bool& destination) {}
void readbas_saved([[maybe_unused]] SavedText& destination) {}
void readbas_skip([[maybe_unused]] int n) {}
void readbas_field([[maybe_unused]] Text<255>& destination, [[maybe_unused]] int max) {}
void readbas_dir_field([[maybe_unused]] Text<255>& destination) {}
void readbas_int_field([[maybe_unused]] std::int16_t& destination) {}
// The line comes back unchanged, control characters and blanks included.
void clean_line([[maybe_unused]] Text<255>& line) {}

}  // namespace zorvane
