#include "support/door_state.h"

#include "game/games.h"
#include "support/fake_device.h"

namespace testing_support {

void reset_door_state() { kairon::reset_game_state(FakeDevice::scripted_entropy); }

}  // namespace testing_support
