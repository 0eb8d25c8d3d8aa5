// Macro expansion: information macros, parameter slots, colour and action macros.
//
// show_text, show_line, show_prompt and ask (output.h, key_input.h, paging.h) expand the
// macros of their text; put_* never do, and display files expand their own. A program passes
// values through the parameter slots: it sets macros.param_2 .. param_8s and writes "$2$" ..
// "$8S$" in its text ("$5W$" a 16-bit number, "$7L$" a 32-bit one). A text the caller typed goes
// in param_3 with param_3_from_caller set, so that its "$" and "@" stay as they are. Colour
// macros ("$RED$", "$GREEN$" ...) send a colour only when the caller has graphics; "@TIMELEFT@",
// "@TIMEUSED@", "$FIRST$", "@BOARDNAME@" and the like are filled from the call.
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
    // "$3$" holds what the caller typed: inserted as it is, never searched for macros.
    bool param_3_from_caller = false;
};
extern MacroState macros;

// Expands in place. Values taken from the caller's records and the node status file are
// inserted as they are; the door's own texts keep the rescan of later macros.
void expand_macros(Text<255>& text);

// The caller's membership of a conference for "$IFMEMBER-": the main board (conference 0)
// is the only conference the door knows, and every caller belongs to it.
bool conference_member(int conference);

}  // namespace zorvane
