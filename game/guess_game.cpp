// Menu commands 1 and 2: guess a number from 0 to 3 or from 0 to 9.
#include <string>

#include "game/amounts.h"
#include "game/daily_limits.h"
#include "game/games.h"
#include "game/settings.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/util/numbers.h"

namespace kairon {

namespace {

// What differs between the two variants, so that guess_game can run one path for both. The award
// and penalty are pointers to members of GameSettings, not amounts: each game reads the values in
// force from game_settings through them. The loss wording is kept in pieces because the penalty
// and the secret are put in between.
struct GuessTexts {
    int range;  // secret numbers 0..range-1
    double GameSettings::*award;
    double GameSettings::*penalty;
    const char* explanation;
    const char* loss_before_penalty;
    const char* loss_after_penalty;
    const char* second_loss_before_number;
};

constexpr GuessTexts three = {guess_range(GuessVariant::three),
                              &GameSettings::guess3_award,
                              &GameSettings::guess3_penalty,
                              "I'm thinking of a number from 0 to 3. If you guess the",
                              "Sorry,but you loose ",
                              " seconds! Maybe next time. ",
                              "I was thinking of "};
constexpr GuessTexts nine = {guess_range(GuessVariant::nine),
                             &GameSettings::guess9_award,
                             &GameSettings::guess9_penalty,
                             "I'm thinking of a number from 0 to 9. If you guess the",
                             "WRONG! You loose ",
                             " seconds! HAHAH.. Anyway I was thinking",
                             " of "};

// Prompts as well as explains: get_command leaves the caller's answer in the stacked input, and
// guess_game then takes its first word as the guess.
void explain(const GuessTexts& g, std::string_view award, std::string_view penalty) {
    using namespace zorvane;
    show_line("$YELLOW$");
    show_line(g.explanation);
    show_line(std::string("number, you will be given an extra ") + std::string(award) +
              " minutes online. If you");
    show_line(std::string("get it wrong, your time will be reduced by ") + std::string(penalty) +
              " seconds.");
    new_line();
    show_text("$CYAN$");
    show_text(" What's your guess? ");
    get_command();
    new_line();
}

}  // namespace

void guess_game(GuessVariant variant) {
    using namespace zorvane;
    const GuessTexts& g = variant == GuessVariant::three ? three : nine;
    const double award = game_settings.*g.award;
    const double penalty = game_settings.*g.penalty;
    const auto award_text = amount_text(award);
    const auto penalty_text = amount_text(penalty);

    clear_screen();
    const auto secret = int_to_text(static_cast<std::int16_t>(random_below(g.range)));
    // With input already stacked, the explanation and the prompt are skipped and the next stacked
    // word is the guess.
    if (keys.stacked_input.empty()) explain(g, award_text, penalty_text);
    if (run.logoff_pending) return;  // an entry cut short by the call's end is no guess
    next_word();

    // Compared as text, not as numbers: for the secret 3 the word "3" wins, while "03" or an empty
    // word loses. There is one guess and no second prompt.
    if (keys.current_word == secret.view()) {
        show_text("$GREEN$");
        show_line(std::string(" That's right! You lucky guy you! You get a ") + award_text.str() +
                  " minute bonus!");
        // The award is set in minutes but wagered in seconds: 2.5 becomes 150.
        wager_time(whole_seconds(award * 60.0));
    } else {
        show_text("$BLUE$");
        show_line(std::string(g.loss_before_penalty) + penalty_text.str() + g.loss_after_penalty);
        show_line(std::string(g.second_loss_before_number) + secret.str() + ".");
        // The penalty is already in seconds, so only its sign changes: 30 is wagered as -30.
        wager_time(whole_seconds(-penalty));
    }
    press_enter();
}

}  // namespace kairon
