// The file layer: every file of the door goes through here. Opens and blocked reads are
// retried, failures are told to the sysop on the local screen with a 3-second pause, and the
// callers see -1. On top: text files, a fast line reader, a buffered record reader and memory
// blocks.
#include "zorvane/files/file_layer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "zorvane/platform/device.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/hooks.h"
#include "zorvane/util/strings.h"

namespace zorvane {

FileLayerState file_layer;

namespace {

namespace pf = platform;

enum FileOp {
    op_open = 0,
    op_creat = 1,
    op_read = 4,
    op_write = 5,
    op_rseek = 6,
    op_lseek = 7,
    op_lock = 8
};

constexpr int default_retry_count = 5;
constexpr std::int32_t error_pause_ms = 3000;
constexpr std::uint8_t end_of_file_mark = 26;
// A pending appended text without a line end goes out once it reaches this size.
constexpr std::size_t append_pending_limit = 4096;
// I/O result of a text-file open whose name was empty.
constexpr int io_no_name = 102;

struct ErrorWord {
    int code;
    std::string_view word;
};
constexpr ErrorWord error_words[] = {
    {pf::dos_file_not_found, "FILE NOT FOUND"},
    {pf::dos_path_not_found, "DIR NOT FOUND"},
    {pf::dos_access_denied, "ACCESS DENIED"},
};

Text<16> error_word(int code) {
    for (const ErrorWord& e : error_words)
        if (e.code == code) return e.word;
    return Text<16>(std::to_string(code));
}

// Set while a quiet open runs: failures are recorded, not told.
bool reports_silenced = false;

struct SilencedReports {
    SilencedReports() { reports_silenced = true; }
    ~SilencedReports() { reports_silenced = false; }
    SilencedReports(const SilencedReports&) = delete;
    SilencedReports& operator=(const SilencedReports&) = delete;
};

// The DOS error line and the pause, naming `name`. The pause is for the sysop to read the
// line: without a console nobody does, and a hang-up ends it. True when it paused.
bool report(int code, int op, std::string_view name) {
    file_layer.last_dos_error = code;
    if (code == pf::dos_ok) return false;
    note_file_failure(name);
    if (reports_silenced) return false;
    std::string line = " DOS error [";
    line += error_word(code).view();
    line += "] on file [";
    line += name;
    line += "] during [";
    line += file_op_names[static_cast<std::size_t>(op)];
    line += "]\r\n";
    screen_write(line);
    if (!pf::console().present()) return false;
    delay_ms_while_caller_on(error_pause_ms);
    return true;
}

// Another attempt follows a failure that may pass (another process holds the file), after
// the pause (waited here when the report did not). A permission, a read-only file system or
// too many open files do not pass by waiting; and once the caller has gone nobody waits.
bool retry_after(bool paused, int attempt) {
    if (attempt >= file_layer.retry_count || !pf::error_may_pass(pf::last_file_errno()))
        return false;
    if (!paused) delay_ms_while_caller_on(error_pause_ms);
    return !caller_gone();
}

// The name a handle was opened under, or the last name handed to the layer.
std::string_view name_for(int handle) {
    auto it = file_layer.handle_names.find(handle);
    return it != file_layer.handle_names.end() ? it->second.view()
                                               : file_layer.current_file_name.view();
}

// Trailing blanks and control characters go; the result becomes current_file_name. Every
// operation on a file by name starts here, so what the caller is to see is sent first: a
// look-up of a name may scan directories and read files.
bool prepare_name(std::string_view name) {
    send_gathered_output();
    file_layer.current_file_name = trimmed_right(name);
    return !file_layer.current_file_name.empty();
}

void remember_name(int handle) { file_layer.handle_names[handle] = file_layer.current_file_name; }

using Opener = int (*)(std::string_view name, int access, int* error);

int open_plain(std::string_view name, int access, int* error) {
    return pf::file_open(name, access, error);
}
int open_appending(std::string_view name, int, int* error) {
    return pf::file_open_append(name, error);
}

// The open rules: file not found is silent, anything else is told; only a failure that may
// pass (another process holds the file) is tried again, up to retry_count attempts.
int open_with_retries(std::string_view name, int access, Opener opener) {
    for (int attempt = 1; attempt <= file_layer.retry_count; ++attempt) {
        if (!prepare_name(name)) return -1;
        int error = pf::dos_ok;
        const int handle = opener(file_layer.current_file_name.view(), access, &error);
        if (handle >= 0) {
            remember_name(handle);
            return handle;
        }
        if (error == pf::dos_file_not_found) {
            file_layer.last_dos_error = error;
            note_file_failure(file_layer.current_file_name.view());
            return -1;
        }
        const bool paused = report(error, op_open, file_layer.current_file_name.view());
        if (error == pf::dos_path_not_found || !retry_after(paused, attempt)) return -1;
    }
    return -1;
}

void seek(int handle, std::int64_t offset, int method, int op) {
    int error = pf::dos_ok;
    const std::int64_t position = pf::file_seek(handle, offset, method, &error);
    if (position >= 0) {
        file_layer.last_position = position;
        error = pf::dos_ok;
    } else if (error == pf::dos_ok) {
        error = pf::dos_invalid_function;
    }
    report(error, op, name_for(handle));
}

// --- text files ------------------------------------------------------------------------------

std::uint8_t* buffer_of(TextFile& f) { return f.buffer ? f.buffer : f.builtin; }
std::size_t capacity_of(const TextFile& f) {
    return f.buffer ? f.buffer_size : std::min(f.buffer_size, sizeof f.builtin);
}

void start_text(TextFile& f, int handle, TextMode mode) {
    f.handle = handle;
    f.mode = handle >= 0 ? mode : TextMode::closed;
    f.position = 0;
    f.end = 0;
    f.write_failed = false;
    f.read_failed = false;
    f.lock_refused = false;
    f.failure = {};
    f.pending.clear();
}

// The I/O result of an open step that left `handle`.
int open_result(const TextFile& f, bool name_given) {
    if (f.handle >= 0) return 0;
    if (!name_given) return io_no_name;
    if (file_layer.last_dos_error == pf::dos_file_not_found) return pf::dos_file_not_found;
    return -1;
}

void write_out(TextFile& f, const void* bytes, std::size_t count) {
    if (count == 0) return;
    dos_write(f.handle, bytes, count);
    if (!file_layer.write_short || f.write_failed) return;
    f.write_failed = true;
    f.failure = file_layer.last_failure;
}

// The empty step: the buffered bytes go to the file.
void empty_buffer(TextFile& f) {
    write_out(f, buffer_of(f), f.position);
    f.position = 0;
    f.end = 0;
}

// An appending file writes each complete line with one write, so that lines of other
// programs appending to the same file never interleave with ours.
void send_complete_lines(TextFile& f) {
    const std::size_t last_end = f.pending.rfind('\n');
    std::size_t count = last_end == std::string::npos ? 0 : last_end + 1;
    if (count == 0 && f.pending.size() >= append_pending_limit) count = f.pending.size();
    write_out(f, f.pending.data(), count);
    f.pending.erase(0, count);
}

void buffer_text(TextFile& f, std::string_view text) {
    const std::size_t capacity = capacity_of(f);
    std::uint8_t* buffer = buffer_of(f);
    while (!text.empty()) {
        if (f.position >= capacity) empty_buffer(f);
        const std::size_t n = std::min(text.size(), capacity - f.position);
        std::copy_n(text.data(), n, buffer + f.position);
        f.position += n;
        text.remove_prefix(n);
    }
}

// The plain refill of the line reader: one read of the buffer size, no retries, no message.
void refill_plain(TextFile& f) {
    int error = pf::dos_ok;
    const long n =
        f.handle >= 0 ? pf::file_read(f.handle, buffer_of(f), capacity_of(f), &error) : -1;
    f.position = 0;
    f.end = n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The fill step: dos_read with its retries; a read that still fails reads as the end, and is
// not tried again (each try would cost the retries anew). read_failed tells it.
void fill_buffer(TextFile& f) {
    const long n =
        f.handle >= 0 && !f.read_failed ? dos_read(f.handle, buffer_of(f), capacity_of(f)) : -1;
    f.position = 0;
    f.end = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n < 0 && !f.read_failed && f.handle >= 0) {
        f.read_failed = true;
        f.failure = file_layer.last_failure;
    }
}

// An appended file loses its trailing end mark under a lock, which another process may hold
// for a while: tried as a locked read is, then the text follows the mark (lock_refused).
void drop_trailing_eof_mark(TextFile& f) {
    for (int attempt = 1;; ++attempt) {
        if (pf::file_drop_trailing_eof_mark(f.handle)) return;
        const bool paused = report(pf::dos_access_denied, op_lock, name_for(f.handle));
        if (!retry_after(paused, attempt)) break;
    }
    f.lock_refused = true;
    f.failure = file_layer.last_failure;
}

// --- memory ----------------------------------------------------------------------------------

// What the door counts as the largest block it could get: enough for every buffer it sizes
// from this figure (display files, copies), as the machine it was made for had.
constexpr std::uint32_t max_available_bytes = 640 * 1024;

// After a refusal: the largest block below the request that the heap still gives.
std::uint32_t largest_block_below(std::uint32_t bytes) {
    for (std::uint32_t size = bytes / 2; size >= 16; size /= 2) {
        if (void* p = std::malloc(size)) {
            std::free(p);
            return size / 16 * 16;
        }
    }
    return 0;
}

}  // namespace

void file_layer_init() {
    const std::string value = pf::env_value("RETRY_COUNT");
    std::string_view digits(value);
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    std::int16_t count = 0;
    const char* last = digits.data() + digits.size();
    const auto [end, ec] = std::from_chars(digits.data(), last, count);
    const bool whole_number = ec == std::errc() && end == last && !digits.empty();
    file_layer.retry_count = whole_number && count != 0 ? count : default_retry_count;
}

int dos_open(std::string_view name, int access) {
    return open_with_retries(name, access, open_plain);
}

int dos_create(std::string_view name) {
    if (!prepare_name(name)) return -1;
    int error = pf::dos_ok;
    const int handle = pf::file_create(file_layer.current_file_name.view(), &error);
    report(handle >= 0 ? pf::dos_ok : error, op_creat, file_layer.current_file_name.view());
    if (handle < 0) return -1;
    remember_name(handle);
    return handle;
}

long dos_read(int handle, void* buffer, std::size_t count) {
    const int attempts = std::max<int>(file_layer.retry_count, 1);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        int error = pf::dos_ok;
        const long n = pf::file_read(handle, buffer, count, &error);
        if (n >= 0) return n;
        const bool paused = report(error, op_read, name_for(handle));
        if (!retry_after(paused, attempt)) return -1;
    }
    return -1;
}

void dos_write(int handle, const void* buffer, std::size_t count) {
    int error = pf::dos_ok;
    long n = pf::file_write(handle, buffer, count, &error);
    // A full disk is a short write, not an error: nothing is told, write_short says it.
    if (n < 0 && error == pf::dos_disk_full) n = 0;
    report(n >= 0 ? pf::dos_ok : error, op_write, name_for(handle));
    file_layer.last_write_count = n;
    file_layer.write_short = n != static_cast<long>(count);
    if (file_layer.write_short && n >= 0) note_file_failure(name_for(handle));
}

void dos_rseek(int handle, std::uint32_t record, std::uint32_t record_size, int method) {
    seek(handle, static_cast<std::int64_t>(record) * record_size, method, op_rseek);
}

void dos_lseek(int handle, std::int64_t offset, int method) {
    seek(handle, offset, method, op_lseek);
}

std::int64_t dos_position() { return file_layer.last_position; }

void dos_close(int handle) {
    if (handle >= 0) pf::file_close(handle);
}

void dos_delete(std::string_view name) {
    if (prepare_name(name)) pf::file_delete(file_layer.current_file_name.view());
}

bool dos_exists(std::string_view name) {
    return prepare_name(name) && pf::file_exists(file_layer.current_file_name.view());
}

void dos_make_empty(std::string_view name) {
    const int handle = dos_create(name);
    if (handle >= 0) dos_close(handle);
}

void dos_error_report(int code, int op) { report(code, op, file_layer.current_file_name.view()); }

void note_file_failure(std::string_view name) {
    FileFailure& f = file_layer.last_failure;
    f.name = name;
    std::string tried = pf::map_dos_name(f.name.view());
    if (!tried.empty() && tried.front() != '/') tried = pf::current_directory() + "/" + tried;
    f.tried = tried;
    const int err = pf::last_file_errno();
    f.reason = err ? Text<80>(pf::error_text(err)) : Text<80>();
}

PathText failed_file_text(const FileFailure& failure) {
    PathText text = failure.name;
    if (!failure.tried.empty() && failure.tried != failure.name) {
        text += " = ";
        text += failure.tried;
    }
    return text;
}

// --- text files ------------------------------------------------------------------------------

void bind_text_file(TextFile& f, std::string_view name) {
    if (f.mode != TextMode::closed) text_close(f);  // its descriptor would be lost otherwise
    f.handle = -1;
    f.mode = TextMode::closed;
    f.buffer = nullptr;
    f.buffer_size = sizeof f.builtin;
    f.position = 0;
    f.end = 0;
    f.write_failed = false;
    f.appending = false;
    f.replacing = false;
    f.replace_target.clear();
    f.replace_temp.clear();
    f.pending.clear();
    f.name = name;
    file_layer.current_file_name = name;
}

int text_open_read(TextFile& f) {
    if (f.mode != TextMode::closed) text_close(f);
    const PathText name = f.name;
    start_text(f, dos_open(name.view(), 0), TextMode::reading);
    return open_result(f, !trimmed_right(name.view()).empty());
}

int text_open_write(TextFile& f) {
    if (f.mode != TextMode::closed) text_close(f);
    const PathText name = f.name;
    start_text(f, dos_create(name.view()), TextMode::writing);
    return open_result(f, !trimmed_right(name.view()).empty());
}

// Opens for appending: an existing file loses a trailing end-of-file mark of its last block
// (under a lock, so two appenders do not both cut), and every write lands at the true end.
// A missing file is created without truncating, in case another node creates it meanwhile.
int text_open_append(TextFile& f) {
    if (f.mode != TextMode::closed) text_close(f);
    const PathText name = f.name;
    int handle = -1;
    if (dos_exists(name.view())) {
        handle = open_with_retries(name.view(), 2, open_appending);
    } else if (prepare_name(name.view())) {
        int error = pf::dos_ok;
        handle = pf::file_open_append(file_layer.current_file_name.view(), &error);
        report(handle >= 0 ? pf::dos_ok : error, op_creat, file_layer.current_file_name.view());
        if (handle >= 0) remember_name(handle);
    }
    start_text(f, handle, TextMode::writing);
    f.appending = f.handle >= 0;
    if (f.appending) drop_trailing_eof_mark(f);
    return open_result(f, !trimmed_right(name.view()).empty());
}

// Opens a new file that takes the place of the old one only when it was written completely.
int text_open_replace(TextFile& f) {
    if (f.mode != TextMode::closed) text_close(f);
    const PathText name = f.name;
    if (!prepare_name(name.view())) return io_no_name;
    pf::ReplaceFile r;
    int error = pf::dos_ok;
    const bool ok = pf::file_replace_begin(file_layer.current_file_name.view(), &r, &error);
    report(ok ? pf::dos_ok : (error ? error : pf::dos_access_denied), op_creat,
           file_layer.current_file_name.view());
    start_text(f, ok ? r.handle : -1, TextMode::writing);
    if (!ok) return -1;
    remember_name(r.handle);
    f.replacing = true;
    f.replace_target = r.target_path;
    f.replace_temp = r.temp_path;
    return 0;
}

void text_write(TextFile& f, std::string_view text) {
    if (f.mode != TextMode::writing) return;
    if (f.appending) {
        f.pending.append(text);
        send_complete_lines(f);
    } else {
        buffer_text(f, text);
    }
}

void text_write_line(TextFile& f, std::string_view text) {
    if (f.mode != TextMode::writing) return;
    if (f.appending) {
        f.pending.append(text);
        f.pending.append("\r\n");
        send_complete_lines(f);
    } else {
        buffer_text(f, text);
        buffer_text(f, "\r\n");
    }
}

bool text_close(TextFile& f) {
    if (f.mode == TextMode::closed) return true;
    if (f.mode == TextMode::writing) {
        if (f.appending) {
            write_out(f, f.pending.data(), f.pending.size());
            f.pending.clear();
        } else {
            empty_buffer(f);
        }
    }
    bool ok = !f.write_failed;
    if (f.replacing) {
        pf::ReplaceFile r{f.handle, f.replace_target, f.replace_temp};
        int error = pf::dos_ok;
        if (ok) {
            ok = pf::file_replace_commit(&r, &error);
            if (!ok) {
                note_file_failure(f.name.view());
                f.failure = file_layer.last_failure;
            }
        } else {
            pf::file_replace_abandon(&r);
        }
        f.replacing = false;
    } else {
        dos_close(f.handle);
    }
    f.handle = -1;
    f.mode = TextMode::closed;
    f.appending = false;
    f.position = 0;
    f.end = 0;
    f.write_failed = false;
    return ok;
}

void text_close_checked(TextFile& f, CodeLocation where) {
    if (!text_close(f) && hooks.file_runtime_error) hooks.file_runtime_error(101, f.failure, where);
}

int text_open_append_quiet(TextFile& f) {
    SilencedReports quiet;
    return text_open_append(f);
}

Text<255> read_text_line(TextFile& f, int limit) {
    Text<255> line;
    const std::size_t most = static_cast<std::size_t>(std::clamp(limit - 1, 0, 255));
    if (most == 0) return line;
    const Text<1> end_mark(std::string_view("\x1a", 1));
    for (;;) {
        if (f.position >= f.end) {
            if (f.mode != TextMode::reading) return line.empty() ? Text<255>(end_mark) : line;
            refill_plain(f);
            if (f.end == 0) return line.empty() ? Text<255>(end_mark) : line;
        }
        const std::uint8_t* buffer = buffer_of(f);
        while (f.position < f.end) {
            const std::uint8_t c = buffer[f.position++];
            if (c == '\r') continue;
            if (c == '\n') return line;
            if (c == end_of_file_mark) return line.empty() ? Text<255>(end_mark) : line;
            line.push_back(static_cast<char>(c));
            if (line.size() == most) return line;
        }
    }
}

int text_read_byte(TextFile& f) {
    if (f.mode != TextMode::reading) return -1;
    if (f.position >= f.end) fill_buffer(f);
    if (f.position >= f.end) return -1;
    return buffer_of(f)[f.position++];
}

bool text_eof(TextFile& f) {
    if (f.mode != TextMode::reading) return true;
    if (f.position >= f.end) fill_buffer(f);
    return f.position >= f.end || buffer_of(f)[f.position] == end_of_file_mark;
}

// --- record reader ---------------------------------------------------------------------------

bool record_file_open(RecordFile& r, std::string_view name, std::uint16_t capacity,
                      std::uint16_t record_size) {
    constexpr std::uint32_t largest_buffer = 65024;
    r.name = name;
    r.buffer = nullptr;
    r.record_size = record_size;
    r.capacity = record_size ? static_cast<std::uint16_t>(
                                   std::min<std::uint32_t>(capacity, largest_buffer / record_size))
                             : 0;
    r.buffer_size = static_cast<std::uint32_t>(r.capacity) * record_size;
    r.base = r.current = r.count = 0;
    r.handle = record_size ? dos_open(name, 2) : -1;
    if (r.handle < 0) return false;
    dos_getmem(&r.buffer, r.buffer_size);
    return true;
}

bool record_file_next(RecordFile& r, std::uint8_t* record) {
    if (!r.buffer || r.record_size == 0) return false;
    if (r.current >= r.count) {
        r.base = static_cast<std::uint16_t>(r.base + r.count);
        r.current = 0;
        const long n = r.buffer_size ? dos_read(r.handle, r.buffer, r.buffer_size) : 0;
        r.count = static_cast<std::uint16_t>(n > 0 ? n / r.record_size : 0);
        if (r.count == 0) return false;
    }
    std::copy_n(r.buffer + static_cast<std::size_t>(r.current) * r.record_size, r.record_size,
                record);
    ++r.current;
    return true;
}

std::uint16_t record_file_number(const RecordFile& r) {
    return static_cast<std::uint16_t>(r.base + r.current);
}

void record_file_close(RecordFile& r) {
    if (!r.buffer) return;
    dos_close(r.handle);
    r.handle = -1;
    dos_freemem(&r.buffer);
}

// --- memory blocks ---------------------------------------------------------------------------

void dos_getmem(std::uint8_t** pointer, std::uint32_t bytes) {
    const std::uint64_t paragraphs = std::max<std::uint64_t>((bytes + 15ull) / 16u, 1u);
    void* block = std::calloc(paragraphs, 16);
    if (!block) {
        std::string message = "\r\ndos_getmem: Can't allocate " + std::to_string(bytes) +
                              " bytes.\r\nLargest available block is " +
                              std::to_string(largest_block_below(bytes)) + " bytes.";
        screen_write(message);
        pf::end_program(99);
    }
    *pointer = static_cast<std::uint8_t*>(block);
}

void dos_freemem(std::uint8_t** pointer) {
    if (!*pointer) return;
    std::free(*pointer);
    *pointer = nullptr;
}

std::uint32_t dos_maxavail() { return max_available_bytes; }

void name_current_file(std::string_view name) { file_layer.current_file_name = name; }

void name_current_file(int handle) {
    auto it = file_layer.handle_names.find(handle);
    if (it != file_layer.handle_names.end()) file_layer.current_file_name = it->second;
}

}  // namespace zorvane
