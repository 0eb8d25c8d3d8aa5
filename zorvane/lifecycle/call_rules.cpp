// What the console, the sysop's side and the host text reader take from above them
// (call/call_rules.h): the caller log, the error log and the fatal path, the caller's time,
// the guards, and the sysop's keys, status rows and chat.
#include "zorvane/call/call_rules.h"

#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/guards.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/sysop/chat.h"
#include "zorvane/sysop/sysop_keys.h"

namespace zorvane {

void install_call_rules() {
    CallRules& r = call_rules;
    r.log_line = log_line;
    r.print_text = print_text;
    r.record_error = [](std::string_view message) {
        record_error(error_heading(), Text<255>(message));
    };
    r.cant_open_error = cant_open_error;
    r.setup_names_no_file = setup_names_no_file;
    r.trace_name = trace_name;
    r.minutes_used = minutes_used;
    r.minutes_left = minutes_left;
    r.adjust_time = adjust_time;
    r.download_k_left = download_k_left;
    r.show_time_prompt = show_time_prompt;
    r.disconnect_warning = disconnect_warning;
    r.sysop_key = sysop_key;
    r.show_status = show_status;
    r.sysop_chat_active = [] { return chat.sysop_chat_active; };
    r.sysop_chat = sysop_chat;
    r.check_node_chat = check_node_chat;
}

}  // namespace zorvane
