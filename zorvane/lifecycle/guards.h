// Guards that end a call: carrier loss, inactivity, and the last minutes' warning.
#pragma once

#include <cstdint>

namespace zorvane {

struct GuardState {
    std::int16_t last_warned_minutes = 99;
    bool carrier_check_busy = false;
    bool keyboard_expired_busy = false;
};
extern GuardState guards;

void carrier_check();
void keyboard_expired();
void disconnect_warning();
void show_disconnect_warning(std::int16_t minutes);

}  // namespace zorvane
