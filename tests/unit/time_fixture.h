// A remote call on the scripted device for the time, guard and caller-log tests: the caller on
// port 1 through the BIOS driver (every byte shown reaches dev.line_out), mode "-", a
// scratch directory for the caller log and the host's files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/door_state.h"
#include "support/fake_device.h"
#include "support/temp_dir.h"
#include "support/text_count.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/util/saved_text.h"

namespace time_testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using testing_support::count_of;

// A caller-log line as written: padded with blanks to 62 characters.
inline std::string pad(std::string s) {
    s.resize(62, ' ');
    return s;
}

class RemoteCall : public ::testing::Test {
protected:
    testing_support::FakeDevice dev;  // 2005-03-09 14:05:00
    fs::path dir;

    void SetUp() override {
        testing_support::reset_door_state();
        zorvane::fatal = {};
        using namespace zorvane;
        run.mode_letter = '-';
        output.local_login = false;
        host.board_setup.port_number = 1;
        com_init();
        dir = testing_support::make_temp_dir("zor-time");
        savestr(run.caller_log_name, (dir / "CALLER").string());
        run.system_dir = dir.string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The caller logged on at hh:mm (the clock moves there) with `allowed` minutes.
    void logon_at(int hour, int minute, int allowed = 60) {
        dev.set_time_of_day(hour, minute);
        auto& sys = zorvane::host.pcboard_sys_image;
        sys.set_word(zorvane::sys_field::logon_minute,
                     static_cast<std::int16_t>(hour * 60 + minute));
        sys.set_word(zorvane::sys_field::time_allowed, static_cast<std::int16_t>(allowed));
    }

    std::string log_text() const { return read_file(dir / "CALLER"); }

    // The caller log's lines without their CR LF.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        const std::string all = log_text();
        std::size_t from = 0;
        for (std::size_t at = all.find("\r\n"); at != std::string::npos;
             at = all.find("\r\n", from)) {
            lines.push_back(all.substr(from, at - from));
            from = at + 2;
        }
        EXPECT_EQ(from, all.size()) << "the log ends without CR LF";
        return lines;
    }
};

}  // namespace time_testing
