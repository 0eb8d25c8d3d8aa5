// Drives the output path and the caller's line as a door does, for the end-to-end tests: it
// opens port 1 (where COMDEV points), sends coloured text through put_raw, echoes one key from
// the caller, then sends a number of lines and ends.
//
//   line_probe [interrupt|bios|pcbtrap] [lines]
//
// ZORDEBUG=ON copies the output to the trace file named by CAPFILE (DEBUG.OUT without it).
// Exit code 0; 2 when the line could not be opened or had no carrier.
#include <cstdlib>
#include <string>

#include "zorvane/comm/com_driver.h"
#include "zorvane/console/output.h"
#include "zorvane/console/trace.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/platform/device.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/saved_text.h"

namespace {

using namespace zorvane;

// The caller's next key, or 0 when the caller has gone.
std::uint8_t wait_for_key() {
    com_pause_char_off();
    while (!com_ready()) {
        if (!carrier_present()) return 0;
        wait_until(platform::clock().monotonic_ms() + 1000,
                   {.line_input = true, .line_output = false, .console_input = false});
    }
    return com_read();
}

void start(const std::string& driver) {
    install_door_hooks();
    local_screen_init();
    host.pcboard_sys_image.set_text(sys_field::display_switch, " 0");
    // The caller logged on just now with an hour to go.
    host.pcboard_sys_image.set_word(sys_field::logon_minute,
                                    static_cast<std::int16_t>(minutes_since_midnight()));
    host.pcboard_sys_image.set_word(sys_field::time_allowed, 60);
    output.local_login = false;
    output.graphics_mode = true;
    host.board_setup.port_number = 1;
    host.board_setup.keyboard_timeout = 1;
    run.driver_uses_bios = driver != "interrupt";
    run.driver_bios_plain = driver != "pcbtrap";
    com_init();
    if (env_is_on("ZORDEBUG")) {
        host.trace_file_name = platform::env_value("CAPFILE");
        trace_open();
    }
}

}  // namespace

int main(int argc, char** argv) {
    start(argc > 1 ? argv[1] : "interrupt");
    const int lines = argc > 2 ? std::atoi(argv[2]) : 0;
    if (!carrier_present()) platform::end_program(2);

    clear_screen();
    put_raw(ansi_colour("1;31"));
    put_text("Red");
    put_raw(attribute_colour("@X1F"));
    put_line(" on blue");
    show_text("$GREEN$Key? ");
    const std::uint8_t key = wait_for_key();
    if (key != 0) put_line(std::string("Got ") + static_cast<char>(key));
    for (int i = 0; i < lines && !run.logoff_pending; ++i)
        put_line("Line " + std::to_string(i) + " of the probe's long display");
    send_default_colour();
    com_shutdown();
    trace_close();
    platform::end_program(0);
}
