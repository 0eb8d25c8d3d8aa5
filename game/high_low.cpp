// Menu command 3: guess a number from 1 to highlow_max, told "too low" or "too high".
#include <string>

#include "game/amounts.h"
#include "game/daily_limits.h"
#include "game/games.h"
#include "game/settings.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/util/numbers.h"

namespace kairon {

namespace {

std::string text(std::int16_t n) { return zorvane::int_to_text(n).str(); }

// The amounts shown come from the same settings that win and lose wager, so the text and the
// outcome agree. The penalty is taken once, at the end of the game, not for each wrong guess.
void explain(const GameSettings& s) {
    using zorvane::show_line;
    show_line("$CYAN$");
    show_line("You will now guess a number between 1 and " + text(s.highlow_max));
    show_line("If you guess the wrong number, I will tell you");
    show_line("weather you were too high or too low. If you get");
    show_line("the correct number in " + amount_text(s.highlow_tries).str() + " guesses or less, " +
              amount_text(s.highlow_award).str() + " minutes");
    show_line("will be added to your time.. if you guess wrong, " +
              amount_text(s.highlow_penalty).str());
    show_line("seconds will be taken away... Good Luck!!");
    show_line(" ");
}

// Asks once; returns the guess (all digits of the answer as one number).
std::int16_t ask_guess(const GameSettings& s) {
    using namespace zorvane;
    show_text("$GREEN$");
    show_text("Enter a number from 1 through " + text(s.highlow_max) + " -=> ");
    get_command();
    new_line();
    // The whole stacked input is converted, not just its first word as in the 0-to-3 and 0-to-9
    // games.
    return text_to_int(keys.stacked_input);
}

void win(const GameSettings& s) {
    using namespace zorvane;
    show_line("$RED$");
    show_text("\a\a");
    show_line("You did it!! How did you ever do it? " + amount_text(s.highlow_award).str() +
              " Minutes added!");
    // The award is in minutes and wager_time takes seconds, so 5 becomes 300; the penalty in lose
    // is in seconds already.
    wager_time(whole_seconds(s.highlow_award * 60.0));
    press_enter();
    press_enter();
}

void lose(const GameSettings& s) {
    using namespace zorvane;
    show_line("$MAGENTA$");
    show_line("Sorry, you got it in more than " + amount_text(s.highlow_tries).str() + " tries.");
    show_line(amount_text(s.highlow_penalty).str() + " Seconds are subtracted from your time.");
    show_line("Try again later..I know you can do better");
    wager_time(whole_seconds(-s.highlow_penalty));
    press_enter();
}

}  // namespace

// Plays one game: refuse or draw, explain, ask until the secret is found, then settle by the
// number of guesses. Time is wagered only in win or lose, so a game cut short by the end of the
// call moves none.
void high_low_game() {
    using namespace zorvane;
    const GameSettings& s = game_settings;
    if (run.logoff_pending) return;
    // The count includes the current choice, so with a limit of 5 the counts 1 to 4 play and 5 is
    // refused.
    if (s.highlow_plays >= highlow_play_limit) {
        show_text("$BLUE$");
        put_line("Sorry, but you have already played the maximum games of High-Low!");
        put_line("Please play again tomorrow!");
        return;
    }

    int guesses = 0;
    random_seed_from_entropy();
    // A maximum of 0 or less draws 0, so the secret is 1.
    const std::int16_t secret = static_cast<std::int16_t>(random_below(s.highlow_max) + 1);
    clear_screen();
    explain(s);

    std::int16_t guess = 0;
    do {
        guess = ask_guess(s);
        // Tested before the guess is compared or counted, since the loop would otherwise go on
        // asking a caller who is gone.
        if (run.logoff_pending) return;  // an entry cut short by the call's end is no guess
        if (guess < secret) {
            show_line("$YELLOW$");
            show_line("Your guess was too LOW! Try again");
            show_line(" ");
        }
        if (guess > secret) {
            show_line("$BLUE$");
            show_line(" Your guess was too HIGH this time!!");
            show_line(" ");
        }
        // Wrong and right guesses both count, so a hit at the first attempt gives 1.
        ++guesses;
    } while (guess != secret);

    // The limit is applied only here; the loop itself never stops a caller who has used up the
    // tries. With 7 tries, a hit on guess 7 wins and one on guess 8 loses.
    if (static_cast<double>(guesses) <= s.highlow_tries)
        win(s);
    else
        lose(s);
}

}  // namespace kairon
