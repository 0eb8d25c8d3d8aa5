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

// The scripted device with two more lines of script, both on its clock: the carrier drops
// once the clock reaches a time, and the sysop types keys at given times (so that a key
// reaches the door while it waits at a prompt, not while it writes the text before it).
// Everything else goes to the scripted device as it is.
class TimedScript final : public zorvane::platform::Device {
public:
    explicit TimedScript(testing_support::FakeDevice& dev);
    ~TimedScript() override;  // gives the door back to the scripted device

    void carrier_drops_at(std::int64_t at_ms) { drop_at_ = at_ms; }
    void sysop_types_at(std::int64_t at_ms, std::string bytes) {
        keys_.push_back({at_ms, std::move(bytes)});
    }

    std::int64_t monotonic_ms() override { return dev_.monotonic_ms(); }
    std::time_t start_wall_time() override { return dev_.start_wall_time(); }
    std::int64_t start_monotonic_ms() override { return dev_.start_monotonic_ms(); }
    std::uint64_t entropy() override { return dev_.entropy(); }
    bool line_attach(int port_number) override { return dev_.line_attach(port_number); }
    void line_detach() override { dev_.line_detach(); }
    bool line_attached() override { return dev_.line_attached(); }
    int line_read(std::uint8_t* buf, int max) override;
    int line_write(const std::uint8_t* buf, int count) override;
    bool line_carrier() override;
    bool line_cts() override { return dev_.line_cts(); }
    void line_set_dtr(bool raised) override { dev_.line_set_dtr(raised); }
    bool line_is_serial_tty() override { return dev_.line_is_serial_tty(); }
    bool console_present() override { return dev_.console_present(); }
    int console_read(std::uint8_t* buf, int max) override;
    bool console_write(const char* buf, std::size_t count) override {
        return dev_.console_write(buf, count);
    }
    int console_rows() override { return dev_.console_rows(); }
    void console_suspend() override { dev_.console_suspend(); }
    void console_resume() override { dev_.console_resume(); }
    bool printer_put(int index, std::uint8_t byte) override {
        return dev_.printer_put(index, byte);
    }
    void wait(std::int64_t deadline_ms, zorvane::platform::WaitFor what) override;
    bool hangup_signalled() override { return dev_.hangup_signalled(); }
    [[noreturn]] void exit_program(int code) override { dev_.exit_program(code); }

private:
    struct Timed {
        std::int64_t at;
        std::string bytes;
    };
    // Applies what the script holds for the clock's present time.
    void release();
    std::int64_t next_event() const;

    testing_support::FakeDevice& dev_;
    std::int64_t drop_at_ = -1;
    std::vector<Timed> keys_;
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
