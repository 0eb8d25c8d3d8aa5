// Macro expansion: information macros, parameter slots, colour and action macros.
#pragma once

#include <cstdint>

#include "zorvane/util/text.h"

namespace zorvane {

struct MacroState {
    Text<128> param_2, param_3, param_4;
    std::uint16_t param_5w = 0;
    std::uint16_t param_6w = 0;
    std::int32_t param_7l = 0;
    std::uint8_t param_8s[4] = {};
};
extern MacroState macros;

// Expands in place. Values taken from the caller's records and the node status file are
// inserted as they are; the door's own texts keep the rescan of later macros.
void expand_macros(Text<255>& text);

}  // namespace zorvane
