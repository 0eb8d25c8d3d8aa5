// Start-up and shut-down: module initialisation from the command line, door_startup (the
// caller's state loaded or invented, the serial driver and status area up), door_shutdown
// (the state written back, exit code 0), the signal rules and the run-time error exit.
#include "zorvane/lifecycle/startup.h"

#include <memory>
#include <new>
#include <string>

#include "zorvane/call/readbas.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/console/trace.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/fatal.h"
#include "zorvane/lifecycle/guards.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/host_write_back.h"
#include "zorvane/lifecycle/logoff.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/platform/device.h"
#include "zorvane/platform/dos_files.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/sysop/sysop_keys.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/door_record.h"
#include "zorvane/util/filenames.h"
#include "zorvane/util/hooks.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/saved_text.h"
#include "zorvane/util/strings.h"

namespace zorvane {

namespace {

constexpr std::string_view door_kit_version = "3.3 of 06-27-90";
constexpr std::string_view door_program_name = "Zorvane";
constexpr std::int16_t local_time_allowed = 120;
// A temporary of a replacement older than this was left by a run that was killed; a younger
// one may be another node's write in progress.
constexpr long stale_temp_seconds = 10 * 60;

std::string_view param(std::size_t i) {
    return i < run.params.size() ? std::string_view(run.params[i]) : std::string_view("");
}

// A drive root such as C:\ becomes C: (every path is built as directory, "\", name). Only a
// trailing separator goes: a three-letter directory name keeps its last letter.
PathText system_directory(std::string_view dir) {
    PathText d(dir);
    if (d.size() == 3 && (d.back() == '\\' || d.back() == '/')) d.cut(2);
    return d;
}

void set_mode_from(std::string_view third) {
    if (third.empty()) return;
    run.mode_letter = third.front();
    run.mode_second_g = third.size() == 2 && third[1] == 'G';
}

void clear_run_wide_values() {
    host = {};
    std::fill(std::begin(host.pcboard_sys_image.bytes), std::end(host.pcboard_sys_image.bytes),
              static_cast<std::uint8_t>(' '));
    keys.stacked_input.clear();
    keys.current_word.clear();
    macros = {};
    output.line_count = 0;
    PcboardSys& sys = host.pcboard_sys_image;
    sys.set_text(sys_field::display_switch, "-1");
    sys.set_text(sys_field::connect_speed, "Local");
    sys.set_text(sys_field::port_speed, "19200");
    for (FunctionEntry& f : keys.functions) f.min_security = 0;
    keys.function_letter = '0';
}

void run_wide_defaults() {
    std::vector<std::string> params = std::move(run.params);
    std::string started_as = std::move(run.started_as);
    // Made again in place, every member from its own initialiser: no 28 KB temporary to copy
    // from, and no zeroing of the texts' unused capacity.
    std::destroy_at(&run);
    ::new (static_cast<void*>(&run)) RunState;
    run.params = std::move(params);
    run.started_as = std::move(started_as);
    run.kit_version = door_kit_version;
    clear_run_wide_values();
    run.config_file_name = param(0);
    run.system_dir = system_directory(param(1));
    set_mode_from(param(2));
    free_str(run.caller_log_name);
    run.door_batch_path = join_path(run.system_dir, "$DOOR.BAT");
    run.pcboard_sys_path = join_path(run.system_dir, "PCBOARD.SYS");
    run.shell_command = platform::env_value("COMSPEC");
}

std::string crlf_lines(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// On the local screen and on standard error (the host's log, or the sysop's terminal).
void show_usage() {
    const std::string program = run.started_as.empty() ? "kairon" : run.started_as;
    const std::string usage = door_usage(program) + "More: " + program + " --help\n";
    screen_write("\r\n" + crlf_lines(usage));
    platform::process().error_output(usage);
}

// A LOCAL run takes every key from the local keyboard; without one it would wait for ever.
void refuse_local_run_without_console() {
    if (run.local_mode && !platform::console().present())
        fatal_error("LOCAL run without a local console: no keyboard to play from");
}

// The temporaries beside every file this door replaces that a killed run left behind: the
// settings file, and the host's files of the mode (PCBOARD.SYS the PCBoard way; MODUSER.DAT,
// DOOR.SYS or a host's PCBOARD.SYS in drop-file mode).
void remove_stale_temp_files() {
    std::vector<std::string> files =
        drop_file_mode() ? host_replaced_files() : std::vector{run.pcboard_sys_path.str()};
    if (run.config_file_name != "NONE") files.push_back(run.config_file_name.str());
    const std::vector<std::string_view> names(files.begin(), files.end());
    platform::remove_stale_replace_temps(names, stale_temp_seconds);
}

}  // namespace

// Before the caller is let in: the files written back at the end can be written, so that a
// read-only system directory is found now and not after the game.
void check_write_back() {
    if (drop_file_mode())
        check_host_write_back_possible();
    else
        check_write_back_possible(run.local_mode);
}

namespace {

void open_trace() {
    if (env_is_on("ZORDEBUG")) trace_open();
}

void write_trace_start_line() {
    if (!output.trace_on) return;
    trace_write_line(date_text().str() + " " + time_text().str() + " (" + host.baud_text.str() +
                     ") " + host.full_name.str());
}

}  // namespace

std::string door_usage(std::string_view program) {
    const std::string p(program);
    return "Usage:   " + p + " CONFIG_FILE SYSTEM_DIR [LOCAL]\n" +  //
           "         " + p + " CONFIG_FILE DROP_FILE [LOCAL]\n" +   //
           "Example: " + p + " KAIRON.CFG /bbs/node1/DOOR32.SYS\n";
}

void module_initialisation(int argc, char** argv) {
    run.started_as = argc > 0 && argv[0] ? argv[0] : "";
    run.params.assign(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    local_screen_init();
    file_layer_init();
    run_wide_defaults();
    com_reset_queues();
    output.trace_on = false;
}

void door_startup() {
    run.program_name = door_program_name;
    install_handlers();
    if (run.params.size() < 2) {
        show_usage();
        fatal_error(" Invalid command parameters");
    }
    run.local_mode = local_run_requested();
    refuse_local_run_without_console();
    load_caller_state();
    remove_stale_temp_files();
    check_write_back();
    colours_normal();
    if (output.local_login) com.port_number = 0;
    com_init();
    check_host_line();
    carrier_check();
    open_status_area();
    run.start_directory_display = run.start_directory;
    build_work_names();
    open_trace();
    keys.stacked_input.clear();
    keys.current_word.clear();
    paging.more_flag_choice = false;
    write_trace_start_line();
    event_limit_check(false);
}

void door_shutdown(int exit_code) {
    run.shutting_down = true;
    if (!run.local_mode && run.logoff_pending) {
        logoff_processing();
        hang_up();
        if (caller_log.event_ran || host.board_setup.off_hook_after) go_off_hook();
    }
    if (!drop_file_mode()) save_user_record();
    if (drop_file_mode())
        host_write_back();  // the host's own read-back files
    else if (run.local_mode)
        close_status_area();
    else if (run.logoff_pending)
        blank_pcboard_sys();
    else
        save_pcboard_sys();
    com_shutdown();
    run.driver_uses_bios = true;
    trace_close();
    platform::end_program(exit_code);
}

// The caller's state from the host's files: LOCAL defaults, a drop file, or the PCBoard way.
void load_caller_state() {
    if (run.local_mode) {
        load_local_defaults();
        return;
    }
    if (load_host_caller()) return;  // a drop file of today's hosts
    load_pcboard_sys();
    load_board_setup();
    read_driver_type();
    load_user_record();
}

bool local_run_requested() { return !run.params.empty() && run.params.back() == "LOCAL"; }

// Ctrl-C and its kin are ignored, a hang-up or termination signal ends the call as a lost
// carrier does, and heap exhaustion becomes run-time error 203. Without its wake pipe a
// hang-up could go unseen until a wait's deadline: the door does not start.
void install_handlers() {
    int failure = platform::install_signal_rules();
    std::set_new_handler(heap_exhausted);
    install_door_hooks();
    if (failure != 0)
        fatal_error("The signals' wake pipe cannot be made (" + platform::error_text(failure) +
                    ")");
}

void install_door_hooks() {
    install_line_rules();
    install_call_rules();
    hooks.file_runtime_error = [](int code, const FileFailure& failure, CodeLocation where) {
        // On the fatal path a failed log write changes nothing: the path goes on to its end.
        if (!fatal_path_running()) runtime_error(code, failure, where);
    };
    // A LOCAL run has no other keyboard: it ends as a call does whose caller has gone.
    hooks.console_lost = [] {
        if (run.local_mode) run.logoff_pending = true;
    };
}

void read_driver_type() {
    run.start_directory = platform::current_directory();
    run.driver_uses_bios = true;
    run.driver_bios_plain = true;
    if (run.config_file_name == "NONE") return;
    TextFile settings;
    bind_text_file(settings, run.config_file_name);
    if (text_open_read(settings) != 0) {
        readbas.file_open_ok = false;
        cant_open_error(10000);
    }
    Text<255> line = read_text_line(settings, 256);
    upcase_text(line);
    if (!output.local_login) {
        const char kind = line.front();
        if (kind == 'I' || kind == 'H') run.driver_uses_bios = false;
        if (kind == 'P') run.driver_bios_plain = false;
    }
    text_close(settings);
}

void load_local_defaults() {
    run.mode_letter = mode_local;
    run.start_directory = platform::current_directory();
    host.baud_text = "Local";
    host.full_name = "SYSOP";
    host.first_name = "SYSOP";
    PcboardSys& sys = host.pcboard_sys_image;
    // The caller's full name is taken from this field when the user record loads: without
    // it the name given here would be lost again.
    sys.set_text(sys_field::full_name, host.full_name);
    sys.set_text(sys_field::first_name, host.first_name);
    sys.set_text(sys_field::logon_time, time_text());
    sys.set_text(sys_field::alarm_switch, "-1");
    sys.set_word(sys_field::user_number, 1);
    output.graphics_mode = false;
    sys.set_word(sys_field::logon_minute, static_cast<std::int16_t>(minutes_since_midnight()));
    sys.set_word(sys_field::time_allowed, local_time_allowed);
    sys.set_word(sys_field::event_adjustment, 0);
    sys.set_word(sys_field::credit, 0);
    sys.set_word(sys_field::prior_minutes, 0);
    sys.set_text(sys_field::graphics, "N");
    if (!load_host_board_for_local()) {  // a drop file's directory: HOST.CFG, no user file
        load_board_setup();
        load_user_record();
    }
    if (host.board_setup.local_graphics) {
        output.graphics_mode = true;
        sys.set_text(sys_field::graphics, "Y");
    }
}

namespace {

Text<128> runtime_error_text(int code, unsigned segment, unsigned offset) {
    Text<128> message("Runtime error: ");
    message += std::to_string(code);
    message += " PC=";
    message += word_to_hex(static_cast<std::uint16_t>(segment));
    message += ":";
    message += word_to_hex(static_cast<std::uint16_t>(offset));
    return message;
}

}  // namespace

void runtime_error_exit(int code, unsigned segment, unsigned offset) {
    fatal_exit(runtime_error_text(code, segment, offset));
}

// The name and the reason go in as macro values, as in the other file messages.
void runtime_error_exit(int code, unsigned segment, unsigned offset, const FileFailure& failure) {
    Text<255> message(runtime_error_text(code, segment, offset));
    if (!failure.name.empty()) {
        macros.param_3 = failed_file_text(failure);
        message += " on $3$";
    }
    if (!failure.reason.empty()) {
        macros.param_4 = failure.reason;
        message += " ($4$)";
    }
    fatal_exit(message);
}

}  // namespace zorvane
