#include "support/fake_device.h"

#include <algorithm>

namespace testing_support {

FakeDevice::FakeDevice(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    wall_start = std::mktime(&tm);
    zorvane::platform::install_device(this);
}

FakeDevice::~FakeDevice() { zorvane::platform::install_device(nullptr); }

void FakeDevice::caller_types_at(std::int64_t at_ms, std::string bytes) {
    timed_line_in.push_back({at_ms, std::move(bytes)});
}

void FakeDevice::set_time_of_day(int hour, int minute, int second) {
    std::time_t t = wall_start + now / 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    std::int64_t cur = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    std::int64_t want = hour * 3600 + minute * 60 + second;
    if (want < cur) want += 86400;
    now += (want - cur) * 1000 - now % 1000;
}

bool FakeDevice::line_attach(int) {
    attached = attach_ok;
    return attached;
}

void FakeDevice::release_timed() {
    for (auto it = timed_line_in.begin(); it != timed_line_in.end();) {
        if (it->at <= now) {
            line_in.insert(line_in.end(), it->bytes.begin(), it->bytes.end());
            it = timed_line_in.erase(it);
        } else {
            ++it;
        }
    }
}

int FakeDevice::line_read(std::uint8_t* buf, int max) {
    release_timed();
    if (line_in.empty()) return line_carrier() ? 0 : -1;
    int n = 0;
    while (n < max && !line_in.empty()) {
        buf[n++] = line_in.front();
        line_in.pop_front();
    }
    return n;
}

int FakeDevice::line_write(const std::uint8_t* buf, int count) {
    if (!line_carrier()) return -1;
    int n = std::min(count, line_room);
    line_room -= n;
    line_writes.push_back(n);
    line_out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    return n;
}

int FakeDevice::console_read(std::uint8_t* buf, int max) {
    int n = 0;
    while (n < max && !console_in.empty()) {
        buf[n++] = console_in.front();
        console_in.pop_front();
    }
    return n;
}

bool FakeDevice::console_write(const char* buf, std::size_t count) {
    if (console_fails) return false;
    console_out.append(buf, count);
    return true;
}

bool FakeDevice::console_show(const zorvane::platform::ScreenImage& screen,
                              std::string_view written) {
    ++shows;
    shown = screen;
    return Device::console_show(screen, written);
}

bool FakeDevice::printer_put(int, std::uint8_t byte) {
    if (printer_fails) return false;
    printer_out.push_back(static_cast<char>(byte));
    return true;
}

// Nothing really waits: the clock jumps to the deadline, or to the next scripted input.
void FakeDevice::wait(std::int64_t deadline_ms, zorvane::platform::WaitFor what) {
    ++waits;
    release_timed();
    bool ready = (what.line_input && (!line_in.empty() || !line_carrier())) ||
                 (what.console_input && !console_in.empty()) ||
                 (what.line_output && line_room > 0) || hangup;
    if (ready) return;
    std::int64_t next = deadline_ms;
    for (const auto& t : timed_line_in) next = std::min(next, t.at);
    if (carrier_lost_at > now) next = std::min(next, carrier_lost_at);
    if (next > now) now = next;
    release_timed();
}

}  // namespace testing_support
