// A fixture for whole calls run in-process: a board made by the stand-in host's board maker
// in a fresh directory (also the current directory, where the menu file and "$door.err" are
// found), the scripted device at its fixed clock, the door's environment cleared, and one
// call of the door (module initialisation, then the game's main flow) up to its exit code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fake_device.h"
#include "tools/hostsim/board.h"
#include "zorvane/lifecycle/host_files.h"

namespace flow_testing {

namespace fs = std::filesystem;

// Two more lines of script, both on the scripted device's clock: the carrier drops once the
// clock reaches a time, and the sysop types keys at given times (so that a key reaches the door
// while it waits at a prompt, not while it writes the text before it).
class TimedScript {
public:
    explicit TimedScript(testing_support::FakeDevice& dev) : dev_(dev) {}

    void carrier_drops_at(std::int64_t at_ms) { dev_.carrier_lost_at = at_ms; }
    void sysop_types_at(std::int64_t at_ms, std::string bytes) {
        dev_.sysop_types_at(at_ms, std::move(bytes));
    }

private:
    testing_support::FakeDevice& dev_;
};

class CallFlow : public ::testing::Test {
protected:
    // The fixed clock of the scripted device: 2005-03-09 14:05:00.
    static constexpr std::int16_t logon_minute = 14 * 60 + 5;
    static constexpr std::string_view today = "050309";

    void SetUp() override;
    void TearDown() override;

    // Makes the board for the caller of `options`, with PCBOARD.SYS logged on at the fixed
    // clock (the board maker uses the real one).
    void make_board(hostsim::BoardOptions options = {});
    // One run of the door: "kairon SETTINGS DIR" (and "LOCAL"); the exit code. A TimedScript
    // made before it takes part.
    int run_door(bool local = false);

    // A board of one of today's hosts: the door's own directory (settings, display files) as
    // the board maker makes it, and a drop file of these bytes in the node directory, "NODE".
    // Returns the drop file's path.
    std::string make_drop_board(std::string_view drop_name, std::string_view bytes);
    // One run of the door on a drop file (or its directory): "kairon SETTINGS TARGET".
    int run_door_on(const std::string& target, bool local = false);
    static constexpr std::string_view node_dir = "NODE";

    std::string path(std::string_view name) const { return (dir_ / name).string(); }
    std::string read_file(std::string_view name) const;
    void write_file(std::string_view name, std::string_view content) const;
    zorvane::PcboardSys pcboard_sys() const;
    void write_pcboard_sys(const zorvane::PcboardSys& sys) const;
    zorvane::UserRecord user(int n) const;
    void write_user(int n, const zorvane::UserRecord& record) const;
    std::string caller_log() const { return read_file("CALLER"); }

    // Sets the file's modification time an hour back; changed() then tells whether the door
    // wrote the file since.
    void backdate(std::string_view name) const;
    bool changed(std::string_view name) const;

    // A caller-log line as it lands in the file: cut or padded to 62, then CR LF.
    static std::string log_record(std::string_view text);
    // The first number the 3-number guess draws in a run (seeded from the scripted entropy).
    static std::string first_guess3_secret();
    // How often a text occurs in another.
    static int occurrences(std::string_view haystack, std::string_view needle);

    testing_support::FakeDevice dev;
    fs::path dir_;

private:
    fs::path old_cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
    fs::file_time_type backdated_to_{};
};

}  // namespace flow_testing
