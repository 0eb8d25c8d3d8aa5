// Menu command 4: a pick-6 lottery. A ticket costs 5 minutes; six digits 0..8 are drawn and
// every typed character found among them is a match.
#include <array>
#include <string>

#include "game/games.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace kairon {

namespace {

constexpr int ticket_minutes = lottery_ticket_minutes;
constexpr int entry_length = lottery_entry_length;
// Indexed by the number of matches, 0 to 6, so it needs one entry more than entry_length. The
// values are minutes: 3 matches pay 10.
constexpr std::array<int, 7> prize_table = {0, 5, 7, 10, 13, 15, 30};

// Each digit is drawn on its own, so the same digit can stand in a draw more than once.
std::string draw_numbers() {
    std::string draw;
    for (int i = 0; i < entry_length; ++i)
        draw += zorvane::int_to_text(static_cast<std::int16_t>(random_below(lottery_digit_range)))
                    .str();
    return draw;
}

// Enter arrives as a carriage return. Any key other than Enter, y or Y declines, and nothing has
// been charged by then.
bool wants_to_play() {
    using namespace zorvane;
    show_text("$YELLOW$ Do you wish to play pick 6 (enter)=yes? ");
    const char key = zorvane::ascii_upper(static_cast<char>(get_key()));
    return key == '\r' || key == 'Y';
}

// Reads six characters; false when the call ended while they were awaited.
bool read_entry(zorvane::Text<255>& entry) {
    using namespace zorvane;
    // An entry of the wrong length is asked for again. The logoff test must also end the loop, or
    // a call that is over would be prompted without end.
    do {
        show_text("$RED$ Please enter your 6 Lucky Numbers: ");
        get_line(entry, entry_length);
        new_line();
    } while (entry.size() != entry_length && !run.logoff_pending);
    // A full entry is still refused when a logoff is pending, so lottery_game returns before it
    // charges the ticket.
    return !run.logoff_pending && entry.size() == entry_length;
}

// Position does not matter and a repeated character counts each time: "112345" against the draw
// "100678" gives 2.
int count_matches(std::string_view entry, std::string_view draw) {
    int matches = 0;
    for (char c : entry)
        if (digit_in_draw(c, draw)) ++matches;
    return matches;
}

void show_result(int matches, std::string_view draw) {
    using namespace zorvane;
    const std::string prize = int_to_text(static_cast<std::int16_t>(lottery_prize(matches))).str();
    new_line();
    if (matches == entry_length) {
        show_line("$YELLOW$ You guessed ALL numbers correct!\a\aJackPot!");
        show_line("$RED$ You win " + prize + "!");
        return;
    }
    show_line("$YELLOW$ You Guessed " + int_to_text(static_cast<std::int16_t>(matches)).str() +
              " numbers. You win " + prize + " minutes.");
    show_text("$RED$");
    put_text(" The lucky numbers were: ");
    show_text("$WHITE$");
    std::string shown;
    for (char d : draw) {
        // The comma goes in front of each digit but the first, so the draw "314150" is shown as
        // 3,1,4,1,5,0.
        if (!shown.empty()) shown += ',';
        shown += d;
    }
    put_text(shown);
    put_line(" ");
}

}  // namespace

// A count outside the table earns 0 instead of reading beyond the array.
int lottery_prize(int matches) {
    return matches >= 0 && matches < static_cast<int>(prize_table.size()) ? prize_table[matches]
                                                                          : 0;
}

bool digit_in_draw(char c, std::string_view draw) {
    const char u = zorvane::ascii_upper(c);
    for (char d : draw)
        if (zorvane::ascii_upper(d) == u) return true;
    return false;
}

void lottery_game() {
    using namespace zorvane;
    clear_screen();
    show_line("$RED$ Welcome to Kairon Lottery! (V.05 BETA)");
    new_line();
    show_line("$GREEN$ Tickets cost 5 Minutes!");
    new_line();
    // A caller with exactly the ticket's minutes left may still play.
    if (minutes_left() < ticket_minutes) {
        show_line("$YELLOW$ Sorry, you don't have enough time left to play lottery!");
        new_line();
        press_enter();
        return;
    }
    if (!wants_to_play()) return;
    show_line("$RED$ Yes!");
    new_line();

    random_seed_from_entropy();
    const std::string draw = draw_numbers();
    Text<255> entry;
    if (!read_entry(entry)) return;

    // Charged only once a complete entry is in. Amounts are minutes times 60, negative for the
    // ticket and positive for the prize: a 5-minute ticket with 3 matches gives -300, then +600.
    wager(-ticket_minutes * 60);
    const int matches = count_matches(entry, draw);
    show_result(matches, draw);
    // The prize is credited before the pause: a caller whose ticket took the last minutes
    // must not be logged off while the win is on the screen.
    wager(lottery_prize(matches) * 60);
    press_enter();
    new_line();
}

}  // namespace kairon
