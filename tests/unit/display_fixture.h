// A remote caller JOHN, security level 10, 60 minutes, on port 1 through the BIOS driver (every
// byte shown reaches dev.line_out), with a fresh temporary directory as the current directory
// for display, translation and security-list files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "support/temp_dir.h"
#include "support/text_count.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"

namespace display_testing {

namespace fs = std::filesystem;

using testing_support::count_of;

// SetUp lays its settings over the reset global state and moves the process into a new directory,
// so relative names opened by the code under test land in dir.
class DisplayTest : public ::testing::Test {
protected:
    testing_support::FakeDevice dev;  // 2005-03-09 14:05:00
    fs::path dir, old_cwd;

    void SetUp() override {
        using namespace zorvane;
        testing_support::reset_door_state();
        run.mode_letter = '-';
        output.local_login = false;
        // The remote login and the port have to be in place before com_init runs.
        host.board_setup.port_number = 1;
        com_init();
        // 14 * 60 + 5 is minute 845 of the day, the fake clock's 14:05, so none of the 60 minutes
        // is used yet.
        host.pcboard_sys_image.set_word(sys_field::logon_minute, 14 * 60 + 5);
        host.pcboard_sys_image.set_word(sys_field::time_allowed, 60);
        host.first_name = "JOHN";
        host.full_name = "JOHN DOE";
        host.security_level = 10;
        old_cwd = fs::current_path();
        dir = testing_support::make_temp_dir("zor-display");
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leaving dir before deleting it keeps the process from standing in a removed directory;
        // the error code keeps a failed clean-up from throwing.
        fs::current_path(old_cwd);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void write_file(const fs::path& name, const std::string& content) const {
        // Parents are created, so name may hold subdirectories; binary mode keeps the line ends as
        // given.
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    std::string path(const fs::path& name) const { return (dir / name).string(); }
    void set_page_length(int n) {
        // One byte holds the length: 256 would be stored as 0.
        zorvane::host.user_record.set_byte(zorvane::user_field::page_length,
                                           static_cast<std::uint8_t>(n));
    }
    const std::string& shown() const { return dev.line_out; }
};

}  // namespace display_testing
