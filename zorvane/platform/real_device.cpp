// Placeholder real device: clock, console on standard output, exit. Replaced by the full one.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "zorvane/platform/device.h"

namespace zorvane::platform {

namespace {

class RealDevice final : public Device {
public:
    RealDevice() : start_wall_(::time(nullptr)), start_mono_(now_ms()) {}
    std::int64_t monotonic_ms() override { return now_ms(); }
    std::time_t start_wall_time() override { return start_wall_; }
    std::int64_t start_monotonic_ms() override { return start_mono_; }
    bool line_attach(int) override { return false; }
    void line_detach() override {}
    bool line_attached() override { return false; }
    int line_read(std::uint8_t*, int) override { return 0; }
    int line_write(const std::uint8_t*, int count) override { return count; }
    bool line_carrier() override { return false; }
    bool line_cts() override { return true; }
    void line_set_dtr(bool) override {}
    bool line_is_serial_tty() override { return false; }
    bool console_present() override { return false; }
    int console_read(std::uint8_t*, int) override { return 0; }
    bool console_write(const char* buf, std::size_t count) override {
        return ::write(1, buf, count) == static_cast<ssize_t>(count);
    }
    int console_rows() override { return 25; }
    void console_suspend() override {}
    void console_resume() override {}
    bool printer_put(int, std::uint8_t) override { return false; }
    void wait(std::int64_t deadline_ms, WaitFor) override {
        std::int64_t left = deadline_ms - now_ms();
        if (left > 0) ::poll(nullptr, 0, static_cast<int>(left));
    }
    bool hangup_signalled() override { return false; }
    [[noreturn]] void exit_program(int code) override { std::exit(code); }

private:
    static std::int64_t now_ms() {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
    }
    std::time_t start_wall_;
    std::int64_t start_mono_;
};

Device* installed = nullptr;

}  // namespace

Device& device() {
    static RealDevice real;
    return installed ? *installed : real;
}

void install_device(Device* d) { installed = d; }

void end_program(int code) {
    device().exit_program(code);
    std::abort();  // a device's exit_program never returns
}

std::string env_value(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string current_directory() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace zorvane::platform
