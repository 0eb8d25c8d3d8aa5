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
    int line_room = 1 << 30;  // bytes line_write accepts before it reports no room
    int waits = 0;            // number of wait calls (a spinning loop shows here)
    std::int64_t now = 0;     // monotonic ms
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
    bool line_attach(int port_number) override;
    void line_detach() override { attached = false; }
    bool line_attached() override { return attached; }
    int line_read(std::uint8_t* buf, int max) override;
    int line_write(const std::uint8_t* buf, int count) override;
    void line_flush() override { line_flushed_at.push_back(line_out.size()); }
    bool line_carrier() override { return carrier && !hangup; }
    bool line_cts() override { return cts; }
    void line_set_dtr(bool raised) override { dtr = raised; }
    bool line_is_serial_tty() override { return serial_tty; }
    bool console_present() override { return console; }
    int console_read(std::uint8_t* buf, int max) override;
    bool console_write(const char* buf, std::size_t count) override;
    // Keeps the screen; the text written lands in console_out, as the device's default does.
    bool console_show(const zorvane::platform::ScreenImage& screen,
                      std::string_view written) override;
    int console_rows() override { return 25; }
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
