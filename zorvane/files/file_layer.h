// The file layer: handle calls with DOS semantics, retries, the DOS error line and its pause,
// text files, the record reader and memory blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "zorvane/util/code_location.h"
#include "zorvane/util/text.h"

namespace zorvane {

// The last file operation that failed: the file as the door named it, the absolute Linux path
// that was really tried, and the system's reason ("Permission denied").
struct FileFailure {
    PathText name;
    PathText tried;
    Text<80> reason;
};

struct FileLayerState {
    PathText current_file_name;
    std::map<int, PathText> handle_names;  // every open descriptor keeps its name
    int last_dos_error = 0;
    bool write_short = false;
    long last_write_count = 0;  // what the last dos_write reported (-1 after a failed call)
    std::int16_t retry_count = 5;
    std::int64_t last_position = 0;  // what the last seek left (dos_position)
    FileFailure last_failure;        // kept until the next failure
};
extern FileLayerState file_layer;

// The file that the next error message names (a record file read through its handle, or a
// file opened outside the layer).
void name_current_file(std::string_view name);
// Names the file open on `handle`, if the layer knows it.
void name_current_file(int handle);

inline constexpr std::array<std::string_view, 10> file_op_names = {
    "OPEN", "CREAT", "CLOSE", "TIMES", "READ", "WRITE", "RSEEK", "LSEEK", "LOCK", "UNLCK"};

// Reads RETRY_COUNT (module initialisation).
void file_layer_init();

int dos_open(std::string_view name, int access);
int dos_create(std::string_view name);
long dos_read(int handle, void* buffer, std::size_t count);
void dos_write(int handle, const void* buffer, std::size_t count);
void dos_rseek(int handle, std::uint32_t record, std::uint32_t record_size, int method);
void dos_lseek(int handle, std::int64_t offset, int method);
std::int64_t dos_position();
void dos_close(int handle);
void dos_delete(std::string_view name);
bool dos_exists(std::string_view name);
void dos_make_empty(std::string_view name);
// The DOS error line on the local screen and the 3-second pause; `op` indexes file_op_names.
void dos_error_report(int code, int op);
// Records a failure of the platform's file calls on `name` as last_failure, with the reason
// the platform gives for its last failed call.
void note_file_failure(std::string_view name);
// "NAME" or "NAME = PATH" (when the path tried reads differently), for messages.
PathText failed_file_text(const FileFailure& failure);

// Text files ---------------------------------------------------------------------------------
enum class TextMode { closed, reading, writing };

struct TextFile {
    int handle = -1;
    TextMode mode = TextMode::closed;
    PathText name;
    std::uint8_t* buffer = nullptr;  // nullptr: the built-in buffer; else the caller's own
    std::size_t buffer_size = 128;
    std::size_t position = 0;
    std::size_t end = 0;
    bool write_failed = false;  // a short or failed write happened since the open
    bool read_failed = false;   // a read failed after its retries: the file reads as ended
    bool lock_refused = false;  // appending: the end mark could not be cut (locked elsewhere)
    FileFailure failure;        // what went wrong, once one of the three is set
    bool appending = false;     // opened for appending: each line goes out in one write
    std::string pending;        // appended text not yet written (no line end seen yet)
    bool replacing = false;     // written to a temporary that replaces the file at close
    std::string replace_target, replace_temp;
    std::uint8_t builtin[128] = {};
};

void bind_text_file(TextFile& f, std::string_view name);
// Each returns the I/O result: 0 success, 2 read-open of a missing file, else non-zero.
int text_open_read(TextFile& f);
int text_open_write(TextFile& f);    // create or truncate
int text_open_append(TextFile& f);   // O_APPEND after dropping a trailing Ctrl-Z
int text_open_replace(TextFile& f);  // write a new file that replaces the old one at close
void text_write(TextFile& f, std::string_view text);
void text_write_line(TextFile& f, std::string_view text);  // text, then CR LF
// Closes; returns false when a write failed (a replaced file then keeps its old content);
// f.failure then says what failed and why.
bool text_close(TextFile& f);
// Closes; a failed write is run-time error 101 naming the file and the reason (ignored while
// the fatal path runs).
void text_close_checked(TextFile& f, CodeLocation where = CodeLocation::current());
// Opens for appending without the DOS error line and its pause: for logs whose lines are
// dropped when the file cannot be opened. Returns the I/O result as text_open_append does.
int text_open_append_quiet(TextFile& f);
// One line from the buffer: CR skipped, LF or Ctrl-Z ends it; end of data or a lone Ctrl-Z
// gives the one-character text 26; at most limit-1 characters, the rest on the next call.
Text<255> read_text_line(TextFile& f, int limit);
// Next byte of a text file opened for reading, or -1 at the end of the data.
int text_read_byte(TextFile& f);
// No more data, or the next byte is the end-of-file mark (26).
bool text_eof(TextFile& f);

// Record reader --------------------------------------------------------------------------------
struct RecordFile {
    PathText name;
    int handle = -1;
    std::uint16_t capacity = 0;
    std::uint16_t record_size = 0;
    std::uint32_t buffer_size = 0;
    std::uint8_t* buffer = nullptr;
    std::uint16_t base = 0;
    std::uint16_t current = 0;
    std::uint16_t count = 0;
};

bool record_file_open(RecordFile& r, std::string_view name, std::uint16_t capacity,
                      std::uint16_t record_size);
bool record_file_next(RecordFile& r, std::uint8_t* record);
std::uint16_t record_file_number(const RecordFile& r);
void record_file_close(RecordFile& r);

// Memory blocks ----------------------------------------------------------------------------------
void dos_getmem(std::uint8_t** pointer, std::uint32_t bytes);
void dos_freemem(std::uint8_t** pointer);
std::uint32_t dos_maxavail();

}  // namespace zorvane
