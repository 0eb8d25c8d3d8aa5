// The local screen's ANSI interpreter: a byte-fed state machine that carries out the escape
// sequences the door sends to callers on the screen model, and writes the text between them.
// State survives between writes, so a sequence split over two writes is still understood. It
// holds no screen: each write names the model and the screen attribute it works on.
#pragma once

#include <cstdint>
#include <string_view>

#include "zorvane/screen/screen_model.h"

namespace zorvane {

class AnsiInterpreter {
public:
    void feed(ScreenModel& screen, std::uint8_t& attribute, std::string_view bytes);
    // What feeding `lines` leaves: `count` whole lines of shown bytes and complete colour
    // sequences, each ending in CR LF. Of many such lines only the last ones that fill the
    // window can still be seen (none without cells), and the cursor ends at the start of the
    // window's bottom row: only those are written, and the lines before them give their
    // colours. Fewer lines are fed as they are.
    void follow_lines(ScreenModel& screen, std::uint8_t& attribute, std::string_view lines,
                      int count);
    // Takes the current colours from the screen attribute (start-up).
    void take_colours_from(std::uint8_t attribute);
    // Video mode 7: a background drops the foreground.
    bool monochrome = false;

private:
    const char* whole_colour_sequence(std::uint8_t& attribute, const char* p, const char* end);
    const char* parse_colour_sequence(std::uint8_t& attribute, const char* p, const char* end);
    static bool begins_with_reset(const char* p, const char* end);
    void take_colours(std::uint8_t& attribute, std::string_view text);
    void begin_sequence();
    const char* parse_sequence(ScreenModel& screen, std::uint8_t& attribute, const char* p,
                               const char* end);
    void parse(ScreenModel& screen, std::uint8_t& attribute, char c);
    void store_number();
    void next_parameter();
    void command(ScreenModel& screen, std::uint8_t& attribute, char letter);
    void colour(std::uint8_t& attribute);

    bool escape_active_ = false;
    std::uint8_t parameters_[10] = {};
    int count_ = 0;
    std::uint8_t number_ = 0;
    bool digits_seen_ = false;
    std::uint8_t foreground_ = 7, background_ = 0;
    int saved_x_ = 1, saved_y_ = 1;

    // Colour sequences seen lately with their outcome: a text uses a few of them over and
    // over. `sequence` holds the bytes after "[" up to the "m" (0: an empty slot); `before`
    // the state the outcome depends on (bold and blink, the colours, monochrome).
    struct RecentColour {
        std::uint64_t sequence = 0;
        std::uint32_t before = 0;
        std::uint8_t attribute = 0, foreground = 0, background = 0;
    };
    std::uint32_t colour_state(std::uint8_t attribute) const;
    RecentColour recent_[32] = {};
};

}  // namespace zorvane
