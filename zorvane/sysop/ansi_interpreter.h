// The local screen's ANSI interpreter: a byte-fed state machine that carries out the escape
// sequences the door sends to callers on the screen model. State survives between writes, so a
// sequence split over two writes is still understood.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvane/sysop/screen_model.h"

namespace zorvane {

class AnsiInterpreter {
public:
    explicit AnsiInterpreter(ScreenModel& screen);

    void feed(std::string_view bytes);
    // Takes the current colours from the screen attribute (start-up).
    void take_colours_from_screen();
    // Video mode 7: a background drops the foreground.
    bool monochrome = false;

private:
    void begin_sequence();
    void parse(char c);
    void store_number();
    void command(char letter);
    void colour();

    ScreenModel& screen_;
    bool escape_active_ = false;
    std::uint8_t parameters_[10] = {};
    int count_ = 0;
    std::uint8_t number_ = 0;
    bool digits_seen_ = false;
    std::uint8_t foreground_ = 7, background_ = 0;
    int saved_x_ = 1, saved_y_ = 1;
};

}  // namespace zorvane
