// The line driver's rules (comm/line_rules.h) from the call: its settings and state in the
// host's records, and the checks of the guards and the time limit.
#include <algorithm>

#include "zorvane/comm/line_rules.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/lifecycle/guards.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"

namespace zorvane {

void install_line_rules() {
    LineRules& r = line_rules;
    r.local_login = [] { return output.local_login; };
    r.port_number = [] { return static_cast<int>(host.board_setup.port_number); };
    r.cts_ignored = [] { return host.board_setup.cts_ignored; };
    r.seven_bit = [] { return host.seven_bit; };
    r.keyboard_timeout_minutes = [] { return static_cast<int>(host.board_setup.keyboard_timeout); };
    r.uses_bios = [] { return run.driver_uses_bios; };
    r.bios_from_now = [] { run.driver_uses_bios = true; };
    r.off_hook_command = [] { return host.board_setup.off_hook_command.view(); };
    r.speeds_differ = [] {
        const PcboardSys& sys = host.pcboard_sys_image;
        return sys.text(sys_field::connect_speed) != sys.text(sys_field::port_speed);
    };
    r.logoff_pending = [] { return run.logoff_pending; };
    r.shutting_down = [] { return run.shutting_down; };
    r.output_flushed = [] { return output.line_count > flushed_above; };
    r.carrier_check = carrier_check;
    r.keyboard_expired = keyboard_expired;
    r.time_limit_reached = time_limit_reached;
    r.time_limit_check = time_limit_check;
    r.flush_output_state = flush_output_state;
}

}  // namespace zorvane
