// File copy and move.
#pragma once

#include <string_view>

namespace zorvane {

// How a copy ended. One that did not complete leaves no target behind; the caller says what
// went wrong where it sees fit (the caller log does for the event file).
enum class CopyResult { complete, not_copied, no_buffer, no_disk_space };

CopyResult copy_file(std::string_view source, std::string_view target);
// Renames, or across drives copies and then deletes the source; a failed copy keeps it.
CopyResult move_file(std::string_view source, std::string_view target);

}  // namespace zorvane
