#include "support/fake_device.h"

#include <algorithm>

namespace testing_support {

namespace pf = zorvane::platform;

namespace {

// Moves what is due by now from `timed` to the end of `into`.
void release_due(std::vector<TimedBytes>& timed, std::deque<std::uint8_t>& into) {
    const std::int64_t now = pf::clock().monotonic_ms();
    for (auto it = timed.begin(); it != timed.end();) {
        // Bytes due in the same pass go in list order, not by time: entries for 300 and then 200,
        // both released at 400, arrive with the 300 first.
        if (it->at <= now) {
            into.insert(into.end(), it->bytes.begin(), it->bytes.end());
            it = timed.erase(it);
        } else {
            ++it;
        }
    }
}

int take(std::deque<std::uint8_t>& from, std::uint8_t* buf, int max) {
    int n = 0;
    while (n < max && !from.empty()) {
        buf[n++] = from.front();
        from.pop_front();
    }
    return n;
}

}  // namespace

// --- FakeClock -------------------------------------------------------------------------------

FakeClock::FakeClock(int year, int month, int day, int hour, int minute, int second)
    : previous_(pf::installed.clock) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    wall_start = std::mktime(&tm);
    pf::install_clock(this);
}

FakeClock::~FakeClock() { pf::install_clock(previous_); }

void FakeClock::set_time_of_day(int hour, int minute, int second) {
    std::time_t t = wall_start + now / 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    std::int64_t cur = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    std::int64_t want = hour * 3600 + minute * 60 + second;
    // A time already past today means tomorrow: at 14:05:00, asking for 13:00:00 moves on 82500
    // seconds.
    if (want < cur) want += 86400;
    // The last term drops the milliseconds, so the clock lands on a whole second: with now at 250,
    // going from 14:05:00 to 14:06:00 gives 60000.
    now += (want - cur) * 1000 - now % 1000;
}

void FakeClock::wait(std::int64_t deadline_ms, pf::WaitFor what, pf::Line& line,
                     pf::Console& console) {
    ++waits;
    pf::WaitList list(deadline_ms);
    line.prepare_wait(list, what);
    console.prepare_wait(list, what);
    // Something ready, or a hangup, ends the wait with no time passing. Otherwise the clock jumps
    // to the deadline, which the two prepare_wait calls may have brought forward: from 4500 with a
    // deadline of 5500, a byte timed for 5000 stops it at 5000. It never runs backwards.
    if (list.ready() || hangup) return;
    if (list.deadline_ms() > now) now = list.deadline_ms();
    console.end_wait(list);
    line.end_wait(list);
}

// --- FakeLine --------------------------------------------------------------------------------

FakeLine::FakeLine() : previous_(pf::installed.line) { pf::install_line(this); }

FakeLine::~FakeLine() { pf::install_line(previous_); }

void FakeLine::caller_types_at(std::int64_t at_ms, std::string bytes) {
    timed_line_in.push_back({at_ms, std::move(bytes)});
}

bool FakeLine::attach(int) {
    attached = attach_ok;
    return attached;
}

void FakeLine::release_timed() {
    release_due(timed_line_in, line_in);
    // Draining happens once: the room becomes practically unlimited and the time is cleared, so
    // later writes are not refilled again.
    if (line_drains_at >= 0 && pf::clock().monotonic_ms() >= line_drains_at) {
        line_room = 1 << 30;
        line_drains_at = -1;
    }
}

int FakeLine::read(std::uint8_t* buf, int max) {
    release_timed();
    // Bytes that came before the carrier dropped are still delivered; -1 follows only once the
    // queue is empty. 0 means nothing yet.
    if (line_in.empty()) return has_carrier() ? 0 : -1;
    return take(line_in, buf, max);
}

int FakeLine::write(const std::uint8_t* buf, int count) {
    if (!has_carrier()) return -1;
    release_timed();
    // A full line takes part of the data: with room for 10, a write of 25 returns 10 and the next
    // returns 0 until the line drains.
    int n = std::min(count, line_room);
    line_room -= n;
    line_writes.push_back(n);
    line_out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    return n;
}

bool FakeLine::has_carrier() {
    pf::Clock& clock = pf::clock();
    return carrier && !clock.hangup_signalled() &&
           (carrier_lost_at < 0 || clock.monotonic_ms() < carrier_lost_at);
}

// Ready at once with a byte waiting, the caller gone or room to write; else the wait ends no
// later than the next timed byte or the carrier's drop.
void FakeLine::prepare_wait(pf::WaitList& list, pf::WaitFor what) {
    release_timed();
    if ((what.line_input && (!line_in.empty() || !has_carrier())) ||
        (what.line_output && line_room > 0)) {
        list.ready_now();
        return;
    }
    for (const TimedBytes& t : timed_line_in) list.wake_by(t.at);
    if (what.line_output && line_drains_at >= 0) list.wake_by(line_drains_at);
    // A drop already past is left out: a wait for output alone would otherwise get a deadline
    // behind the clock and make no progress.
    if (carrier_lost_at > pf::clock().monotonic_ms()) list.wake_by(carrier_lost_at);
}

// --- FakeConsole -----------------------------------------------------------------------------

FakeConsole::FakeConsole() : previous_(pf::installed.console) { pf::install_console(this); }

FakeConsole::~FakeConsole() { pf::install_console(previous_); }

void FakeConsole::sysop_types_at(std::int64_t at_ms, std::string bytes) {
    timed_console_in.push_back({at_ms, std::move(bytes)});
}

void FakeConsole::release_timed() { release_due(timed_console_in, console_in); }

int FakeConsole::read(std::uint8_t* buf, int max) {
    release_timed();
    return take(console_in, buf, max);
}

bool FakeConsole::write(const char* buf, std::size_t count) {
    // A failing console records nothing, so console_out holds only what was accepted.
    if (console_fails) return false;
    console_out.append(buf, count);
    return true;
}

bool FakeConsole::show(const pf::ScreenImage& screen, std::string_view written) {
    ++shows;
    shown = screen;
    return Console::show(screen, written);
}

// Ready at once with a key waiting; else the wait ends no later than the next timed key.
void FakeConsole::prepare_wait(pf::WaitList& list, pf::WaitFor what) {
    release_timed();
    if (what.console_input && !console_in.empty()) {
        list.ready_now();
        return;
    }
    for (const TimedBytes& t : timed_console_in) list.wake_by(t.at);
}

// --- FakePrinter and FakeProcess -------------------------------------------------------------

FakePrinter::FakePrinter() : previous_(pf::installed.printer) { pf::install_printer(this); }

FakePrinter::~FakePrinter() { pf::install_printer(previous_); }

bool FakePrinter::put(int, std::uint8_t byte) {
    if (printer_fails) return false;
    printer_out.push_back(static_cast<char>(byte));
    return true;
}

FakeProcess::FakeProcess() : previous_(pf::installed.process) { pf::install_process(this); }

FakeProcess::~FakeProcess() { pf::install_process(previous_); }

}  // namespace testing_support
