// A scripted machine for in-process tests: a settable clock, a scripted caller line and local
// keyboard, captured output, and an exit that throws instead of ending the test process.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/platform/device.h"

namespace testing_support {

// Thrown by FakeDevice::exit_program so that a test can see the exit code.
struct ProgramExit {
    int code;
};

class FakeDevice final : public zorvane::platform::Device {
public:
    // The door's clock starts at this local time (mktime of the broken-down fields).
    FakeDevice(int year = 2005, int month = 3, int day = 9, int hour = 14, int minute = 5,
               int second = 0);
    ~FakeDevice() override;  // uninstalls itself

    // --- script ---
    void caller_types(std::string bytes) { line_in.insert(line_in.end(), bytes.begin(), bytes.end()); }
    void sysop_types(std::string bytes) { console_in.insert(console_in.end(), bytes.begin(), bytes.end()); }
    // Bytes the caller sends once the clock reaches `at_ms` (monotonic, since start).
    void caller_types_at(std::int64_t at_ms, std::string bytes);
    void advance_ms(std::int64_t ms) { now += ms; }
    void set_time_of_day(int hour, int minute, int second = 0);  // moves the clock forward

    // --- what came out ---
    std::string line_out;     // bytes the caller received
    std::string console_out;  // bytes written to the local terminal
    std::string printer_out;
    std::string error_out;    // what went to standard error
    std::vector<int> line_writes;  // bytes accepted by each line_write call, in order
    std::vector<std::size_t> line_flushed_at;  // size of line_out at each line_flush
    zorvane::platform::ScreenImage shown;  // the local screen as last handed to the console
    int shows = 0;                         // console_show calls

    // --- knobs ---
    bool attached = false;
    bool attach_ok = true;
    bool carrier = true;
    bool cts = true;
    bool serial_tty = false;
    bool dtr = true;
    bool console = true;
    bool console_fails = false;  // console writes fail, as on a terminal that has gone
    bool printer_fails = false;
    bool hangup = false;
    std::int64_t carrier_lost_at = -1;  // the carrier drops once the clock reaches it (-1: never)
    int line_room = 1 << 30;  // bytes line_write accepts before it reports no room
    int waits = 0;            // number of wait calls (a spinning loop shows here)
    int rows = 25;            // of the local terminal
    unsigned size_changes = 0;  // the terminal's window changed size this often
    std::int64_t now = 0;     // monotonic ms
    // What entropy() gives: every seeding of the games' generator starts from it, so a test
    // knows the draws (kairon::random_seed of the same value shows them).
    static constexpr std::uint64_t scripted_entropy = 0x4B6169726F6E3135ULL;
    std::uint64_t entropy_value = scripted_entropy;
    std::time_t wall_start;
    std::deque<std::uint8_t> line_in, console_in;
    struct Timed {
        std::int64_t at;
        std::string bytes;
    };
    std::vector<Timed> timed_line_in;

    // --- Device ---
    std::int64_t monotonic_ms() override { return now; }
    std::time_t start_wall_time() override { return wall_start; }
    std::int64_t start_monotonic_ms() override { return 0; }
    std::uint64_t entropy() override { return entropy_value; }
    bool line_attach(int port_number) override;
    void line_detach() override { attached = false; }
    bool line_attached() override { return attached; }
    int line_read(std::uint8_t* buf, int max) override;
    int line_write(const std::uint8_t* buf, int count) override;
    void line_flush() override { line_flushed_at.push_back(line_out.size()); }
    bool line_carrier() override {
        return carrier && !hangup && (carrier_lost_at < 0 || now < carrier_lost_at);
    }
    bool line_cts() override { return cts; }
    void line_set_dtr(bool raised) override { dtr = raised; }
    bool line_is_serial_tty() override { return serial_tty; }
    bool console_present() override { return console; }
    void error_output(std::string_view text) override { error_out += text; }
    int console_read(std::uint8_t* buf, int max) override;
    bool console_write(const char* buf, std::size_t count) override;
    // Keeps the screen; the text written lands in console_out, as the device's default does.
    bool console_show(const zorvane::platform::ScreenImage& screen,
                      std::string_view written) override;
    int console_rows() override { return rows; }
    unsigned console_size_changes() override { return size_changes; }
    void console_suspend() override {}
    void console_resume() override {}
    bool printer_put(int index, std::uint8_t byte) override;
    void wait(std::int64_t deadline_ms, zorvane::platform::WaitFor what) override;
    bool hangup_signalled() override { return hangup; }
    [[noreturn]] void exit_program(int code) override { throw ProgramExit{code}; }

private:
    void release_timed();
};

}  // namespace testing_support
