// Copying a file, and moving one by renaming it or, across drives, by copy and delete.
#include "zorvane/files/copy_file.h"

#include <algorithm>
#include <cstdint>

#include "zorvane/files/file_layer.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/util/text.h"

namespace zorvane {

namespace {

constexpr std::int64_t copy_buffer_size = 32768;
constexpr std::int64_t memory_kept_free = 2048;

enum class CopyEnd { complete, read_failed, write_failed };

// Moves the data in pieces of the buffer's size until a read finds the end of the source.
CopyEnd copy_data(int source, int target, std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        const long n = dos_read(source, buffer, size);
        if (n < 0) return CopyEnd::read_failed;
        if (n == 0) return CopyEnd::complete;
        dos_write(target, buffer, static_cast<std::size_t>(n));
        if (file_layer.last_write_count != n) return CopyEnd::write_failed;
    }
}

}  // namespace

CopyResult copy_file(std::string_view source, std::string_view target) {
    const int s = dos_open(source, 0);
    if (s == -1) return CopyResult::not_copied;
    const PathText target_name = target;  // the file layer's name texts change on every call
    const int t = dos_create(target_name.view());
    if (t == -1) {
        dos_close(s);
        return CopyResult::not_copied;
    }
    const std::int64_t avail = std::int64_t{dos_maxavail()} - memory_kept_free;
    if (avail < 1) {
        dos_close(s);
        dos_close(t);
        dos_delete(target_name.view());  // no empty target is left behind
        return CopyResult::no_buffer;
    }
    const auto size = static_cast<std::uint32_t>(std::min(copy_buffer_size, avail));
    std::uint8_t* buffer = nullptr;
    dos_getmem(&buffer, size);
    const CopyEnd end = copy_data(s, t, buffer, size);
    dos_freemem(&buffer);
    dos_close(s);
    dos_close(t);
    if (end == CopyEnd::complete) return CopyResult::complete;
    dos_delete(target_name.view());
    return end == CopyEnd::write_failed ? CopyResult::no_disk_space : CopyResult::not_copied;
}

CopyResult move_file(std::string_view source, std::string_view target) {
    int error = 0;
    if (platform::file_rename(source, target, &error)) {
        platform::file_touch(target);  // the moved file carries the time of the move
        return CopyResult::complete;
    }
    const CopyResult result = copy_file(source, target);
    if (result == CopyResult::complete) dos_delete(source);
    return result;
}

}  // namespace zorvane
