/*
 * Runs copy_file and move_file on real files in a scratch directory and compares bytes, result
 * codes and what is left on disk. Each test writes its own input with pattern or write_file, makes
 * the call, then reads the files back. CopyOntoFullDisk adds a small mounted disk below that
 * directory, so its base fixture must be set up first and torn down last.
 */
#include "zorvane/files/copy_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "support/small_disk.h"
#include "time_fixture.h"
#include "zorvane/lifecycle/caller_log.h"

namespace {

using namespace zorvane;
using time_testing::read_file;
namespace fs = std::filesystem;

// The i / 251 term keeps blocks from repeating: i * 7 alone recurs every 256 bytes, but byte 0 is
// 0 and byte 32768 is 130. A buffer written twice or out of order therefore shows up in the
// comparison.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// The stream is a temporary, so the file is flushed and closed before the next statement reads or
// copies it. Existing content is replaced.
void write_file(const fs::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

class CopyFile : public time_testing::RemoteCall {};

TEST_F(CopyFile, CopiesEveryByteWhateverTheSize) {
    // 65536 is two full buffers and then a read of nothing.
    for (std::size_t size : {0u, 1u, 32767u, 32768u, 65536u, 100001u}) {
        SCOPED_TRACE(size);
        const std::string data = pattern(size);
        write_file(dir / "SOURCE", data);
        // For sizes 0 and 1 this is longer than the source, so a target that wasn't truncated
        // would keep a tail.
        write_file(dir / "TARGET", "old content that is longer than nothing");
        EXPECT_EQ(copy_file((dir / "SOURCE").string(), (dir / "TARGET").string()),
                  CopyResult::complete);
        EXPECT_EQ(read_file(dir / "TARGET"), data);
        EXPECT_EQ(read_file(dir / "SOURCE"), data);
    }
    EXPECT_FALSE(fs::exists(dir / "CALLER"));  // nothing to report
}

TEST_F(CopyFile, MissingSourceOrUncreatableTargetCopiesNothing) {
    EXPECT_EQ(copy_file((dir / "NOSUCH").string(), (dir / "TARGET").string()),
              CopyResult::not_copied);
    EXPECT_FALSE(fs::exists(dir / "TARGET"));
    write_file(dir / "SOURCE", "data");
    EXPECT_EQ(copy_file((dir / "SOURCE").string(), (dir / "nodir" / "TARGET").string()),
              CopyResult::not_copied);
    EXPECT_EQ(read_file(dir / "SOURCE"), "data");
}

TEST_F(CopyFile, MoveOnOneDriveRenamesAndRefreshesTheTime) {
    const std::string data = pattern(5000);
    write_file(dir / "EVENT.SYS", data);
    write_file(dir / "EVENT.BAT", "an older batch");
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir / "EVENT.SYS", long_ago);
    move_file((dir / "EVENT.SYS").string(), (dir / "EVENT.BAT").string());
    EXPECT_FALSE(fs::exists(dir / "EVENT.SYS"));
    EXPECT_EQ(read_file(dir / "EVENT.BAT"), data);
    // A bare rename keeps the old time, 400 days back; the bound passes only if the time moved
    // forward by more than 399 days.
    EXPECT_GT(fs::last_write_time(dir / "EVENT.BAT"), long_ago + std::chrono::hours(24 * 399));
}

TEST_F(CopyFile, MoveToAnotherFileSystemCopiesAndDeletes) {
    const fs::path other = "/dev/shm";
    if (!fs::is_directory(other)) GTEST_SKIP() << "no second file system at " << other;
    const fs::path target = other / dir.filename();
    const std::string data = pattern(70000);
    write_file(dir / "EVENT.SYS", data);
    move_file((dir / "EVENT.SYS").string(), target.string());
    EXPECT_FALSE(fs::exists(dir / "EVENT.SYS"));
    EXPECT_EQ(read_file(target), data);
    // The target lies outside dir, so the test removes it itself.
    fs::remove(target);
}

// A disk with room for half the file: a small tmpfs, when this process may mount one.
class CopyOntoFullDisk : public CopyFile {
protected:
    fs::path disk;
    void SetUp() override {
        CopyFile::SetUp();
        disk = dir / "disk";
        small_disk.emplace(disk, 32 * 1024);
        if (!small_disk->mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    void TearDown() override {
        // The disk goes before the base teardown because its mount point is inside dir.
        small_disk.reset();
        CopyFile::TearDown();
    }
    std::optional<testing_support::SmallDisk> small_disk;
};

TEST_F(CopyOntoFullDisk, DeletesThePartialTargetAndSaysSo) {
    // 65536 bytes against 32768 of room: the copy starts, then runs out of space partway.
    write_file(dir / "EVENT.SYS", pattern(65536));
    const std::string target = (disk / "EVENT.BAT").string();
    const CopyResult result = copy_file((dir / "EVENT.SYS").string(), target);
    EXPECT_EQ(result, CopyResult::no_disk_space);
    EXPECT_FALSE(fs::exists(target));
    report_copy_failure(result, target);
    EXPECT_NE(dev.line_out.find("Sorry, no disk space for " + target + "\r\n"), std::string::npos)
        << dev.line_out;
    EXPECT_EQ(log_lines(), std::vector<std::string>{
                               time_testing::pad("      Sorry, no disk space for " + target)});

    // A move that has to copy keeps its source when the copy fails.
    move_file((dir / "EVENT.SYS").string(), target);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(read_file(dir / "EVENT.SYS"), pattern(65536));
}

}  // namespace
