// A fixture for tests of the file layer, the fatal path and start-up: the scripted device (so
// pauses cost nothing and the local screen lands in console_out), clean door state, and a
// fresh temporary directory that is also the current directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "zorvane/lifecycle/fatal.h"

namespace files_testing {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::reset_door_state();
        zorvane::fatal = {};
        old_cwd_ = fs::current_path();
        dir_ = testing_support::make_temp_dir("zorfiles");
        fs::current_path(dir_);
    }
    void TearDown() override {
        zorvane::fatal = {};
        fs::current_path(old_cwd_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write_file(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
    int entry_count() const {
        return static_cast<int>(std::distance(fs::directory_iterator(dir_), {}));
    }
    // Counts the lines of the DOS error reports that name the word and the operation.
    int dos_error_lines(const std::string& word, const std::string& op) const {
        const std::string needle = " DOS error [" + word + "]";
        int n = 0;
        for (std::size_t at = dev.console_out.find(needle); at != std::string::npos;
             at = dev.console_out.find(needle, at + 1)) {
            const std::size_t end = dev.console_out.find('\n', at);
            if (dev.console_out.substr(at, end - at).find("during [" + op + "]") !=
                std::string::npos)
                ++n;
        }
        return n;
    }

    testing_support::FakeDevice dev;
    fs::path dir_, old_cwd_;
};

// With a file system of one 4 KiB page mounted at "small" (skipped where mounting is not
// allowed), for writes that run out of room.
template <class Base>
class WithSmallDisk : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        disk_.emplace(this->dir_ / "small", 4096);
        if (!disk_->mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    }
    void TearDown() override {
        disk_.reset();
        Base::TearDown();
    }
    std::optional<testing_support::SmallDisk> disk_;
};

// The directory "rw" seen read-only at "ro" through a bind mount (skipped where mounting is
// not allowed): as root, file modes stop no write, a read-only file system does.
template <class Base>
class WithReadOnlyView : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        fs::create_directory(this->dir_ / "rw");
        fs::create_directory(this->dir_ / "ro");
        const std::string rw = this->path("rw"), ro = this->path("ro");
        if (mount(rw.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot bind-mount here";
        mounted_ = true;
        if (mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "cannot make a bind mount read-only here";
    }
    void TearDown() override {
        if (mounted_) umount(this->path("ro").c_str());
        Base::TearDown();
    }
    bool mounted_ = false;
};

}  // namespace files_testing
