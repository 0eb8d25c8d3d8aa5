#include "support/door_state.h"

#include "game/games.h"
#include "game/settings.h"
#include "support/fake_device.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/comm/wire.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/macros.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/files/fatal.h"
#include "zorvane/files/file_layer.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/guards.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/readbas.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/platform/device.h"
#include "zorvane/sysop/chat.h"
#include "zorvane/sysop/local_screen.h"
#include "zorvane/sysop/sysop_keys.h"
#include "zorvane/util/clock.h"

namespace testing_support {

void reset_door_state() {
    zorvane::clock_state = {};
    zorvane::fatal = {};
    zorvane::file_layer = {};
    zorvane::run = {};
    zorvane::host = {};
    zorvane::readbas = {};
    zorvane::caller_log = {};
    zorvane::time_state = {};
    zorvane::guards = {};
    zorvane::output = {};
    zorvane::macros = {};
    zorvane::paging = {};
    zorvane::keys = {};
    zorvane::com = {};
    zorvane::local_screen = {};
    zorvane::sysop = {};
    zorvane::chat = {};
    zorvane::host_link = {};
    zorvane::wire = {};
    zorvane::platform::set_line_name("");
    kairon::game_settings = {};
    kairon::random_seed(FakeDevice::scripted_entropy);
}

int exit_code_of(const std::function<void()>& door_code) {
    const zorvane::FatalState before = zorvane::fatal;
    try {
        door_code();
    } catch (const ProgramExit& e) {
        zorvane::fatal = before;
        return e.code;
    }
    return -1;
}

}  // namespace testing_support
