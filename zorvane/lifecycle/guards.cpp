// The guards that notice a call cannot go on (the caller has gone, or typed nothing for too
// long) and the warnings of the last minutes. None ends the program: each sets
// logoff_pending, the loops unwind, and shut-down logs the caller off.
#include "zorvane/lifecycle/guards.h"

#include "zorvane/comm/com_driver.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/busy_flag.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/platform/device.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/door_record.h"

namespace zorvane {

DOOR_RECORD GuardState guards;

namespace {

constexpr std::int32_t carrier_grace_ms = 1000;
constexpr std::int16_t warning_minutes = 5;

// SIGHUP or SIGTERM, or a line that failed for good: the caller will not come back.
bool line_gone_for_good() {
    return platform::clock().hangup_signalled() ||
           (!output.local_login && com.carrier_lost_for_good);
}

// A drop shorter than a second is ignored; a line gone for good is not waited for. Only a
// serial line's carrier can come back: a pty, pipe or socket whose peer has gone stays gone.
bool carrier_lost() {
    if (line_gone_for_good()) return true;
    if (output.local_login || carrier_present()) return false;
    if (!platform::line().is_serial_tty()) return true;
    delay_ms(carrier_grace_ms);
    return line_gone_for_good() || !carrier_present();
}

}  // namespace

// Before com_init there is no line whose carrier could have been lost (a fatal error at
// start-up would otherwise log a false "Carrier Lost ...").
void carrier_check() {
    BusyFlag busy(guards.carrier_check_busy);
    if (!com.line_opened) return;
    if (!busy.taken() || run.logoff_pending || !carrier_lost()) return;
    if (run.mode_letter == mode_caller || run.mode_letter == mode_n) {
        new_line();
        log_line("Carrier Lost ...", true);
    }
    run.logoff_pending = true;
}

// logoff_pending is set before the message, so that a wait inside the message's output (held
// output that made the caller time out) sees the call ending and does not come back here.
void keyboard_expired() {
    BusyFlag busy(guards.keyboard_expired_busy);
    if (!busy.taken()) return;
    run.logoff_pending = true;
    new_line();
    log_line("Keyboard Time Expired!", true);
}

void disconnect_warning() {
    const std::int16_t m = minutes_left();
    if (m == guards.last_warned_minutes || run.mode_letter != mode_caller) return;
    guards.last_warned_minutes = m;
    if (m >= warning_minutes) return;
    erase_line(0);
    show_disconnect_warning(m);
    ring_bell();
    force_redisplay();
}

void show_disconnect_warning(std::int16_t minutes) {
    macros.param_5w = static_cast<std::uint16_t>(minutes < 0 ? 0 : minutes);
    show_text("$RED$Warning: Automatic disconnect in ($5W$) minute");
    put_line(minutes == 1 ? "! " : "s! ");
}

}  // namespace zorvane
