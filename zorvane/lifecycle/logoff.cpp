// The door's own logoff of a caller whose call it ends: the user record's dates and minutes,
// the logoff screen, the exit lines of the caller log, a scheduled event, and the host's
// next-caller flags.
#include "zorvane/lifecycle/logoff.h"

#include <algorithm>

#include "zorvane/console/display_file.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/files/copy_file.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/filenames.h"

namespace zorvane {

namespace {

constexpr int minutes_per_day = 1440;

void update_last_on_date() {
    UserRecord& user = host.user_record;
    const Text<6> today = date_yymmdd();
    if (user.text(user_field::last_date_on) == today.view()) return;
    user.set_text(user_field::last_date_on, today.view());
    user.set_word(user_field::minutes_today, 0);
}

// Charges the call to the day's minutes and returns the minutes used for the log. After
// midnight the day's share counts from midnight; won time lowers it, lost time raises it.
int charge_minutes_today() {
    const PcboardSys& sys = host.pcboard_sys_image;
    int start = sys.word(sys_field::logon_minute);
    const int now = minutes_since_midnight();
    int used_for_log = now - start + 1;
    if (now < start) {
        start = 0;
        used_for_log += minutes_per_day;
    }
    const int used_today = now - start + 1;
    UserRecord& user = host.user_record;
    // A win larger than the day's usage leaves none used, never a negative count.
    const std::int64_t today = std::int64_t{user.word(user_field::minutes_today)} + used_today -
                               sys.word(sys_field::credit);
    user.set_word(user_field::minutes_today, clamp_minutes(std::max<std::int64_t>(today, 0)));
    return used_for_log;
}

void run_scheduled_event() {
    log_line("Scheduled Event ran at @SYSTIME@", false);
    log_raw(separator_line);
    const PathText target = join_path(run.system_dir.view(), "EVENT.BAT");
    report_copy_failure(
        move_file(join_path(run.system_dir.view(), "EVENT.SYS").view(), target.view()),
        target.view());
    caller_log.event_ran = true;
}

// ENDPCB tells the host to end its run after this caller; line 78 asks for that next time.
void sysop_next_flags() {
    PcboardSys& sys = host.pcboard_sys_image;
    if (sys.ch(sys_field::sysop_next) == 'X') {
        PathText marker = run.system_dir;
        marker += "\\ENDPCB";
        dos_make_empty(marker.view());
    }
    if (host.board_setup.sysop_next_at_logoff && sys.ch(sys_field::sysop_next) == ' ')
        sys.set_byte(sys_field::sysop_next, 'X');
}

}  // namespace

void logoff_processing() {
    const bool quiet = keys.stacked_input.front() == 'Q';
    update_last_on_date();
    host.user_record.set_text(user_field::last_time_on,
                              host.pcboard_sys_image.text(sys_field::logon_time));
    const int used_for_log = charge_minutes_today();
    output.line_count = logoff_count;  // the logoff screen runs without More prompts
    const std::string_view logoff_screen = host.board_setup.logoff_display.view();
    if (!quiet && !logoff_screen.empty()) {
        paging.logoff_screen = true;
        display_file(logoff_screen, 2);
        paging.logoff_screen = false;
    }
    write_exit_lines(static_cast<std::uint16_t>(used_for_log));
    if (event_limit_check(true)) run_scheduled_event();
    sysop_next_flags();
}

}  // namespace zorvane
