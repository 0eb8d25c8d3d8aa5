// The game's top level: start, the event refusal, the banner, the settings, the one-key
// command menu, and the end.
#include "game/main_flow.h"

#include <string>

#include "game/daily_limits.h"
#include "game/games.h"
#include "game/settings.h"
#include "game/sysop_settings.h"
#include "game/top_players.h"
#include "kairon/build_info.h"
#include "zorvane/console/display_file.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/lifecycle/caller_log.h"
#include "zorvane/lifecycle/host_link.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/lifecycle/time_limits.h"
#include "zorvane/sysop/chat.h"
#include "zorvane/util/clock.h"
#include "zorvane/util/numbers.h"
#include "zorvane/util/strings.h"

namespace kairon {

namespace {

// "Kairon v1.50": the version of the build (kairon/build_info.h) in the texts callers see.
std::string titled(std::string_view before, std::string_view after) {
    return std::string(before) + "Kairon v" + std::string(program_version) + std::string(after);
}
constexpr std::int32_t echo_pause_ms = 750;
// Long enough to read the line that Goodbye cannot hang up: the host clears the screen at once.
constexpr std::int32_t cannot_hang_up_pause_ms = 2000;
// The exit code of a run that ended with a failure, as after a fatal error.
constexpr int failed_run_exit_code = 99;

// A command of the menu: its key, the item text echoed, and what it does after the echo.
struct Command {
    char key;
    const char* item;
    void (*action)();
};

// A game runs only when the daily limits let it start, and is recorded as it plays.
void play(std::string_view game, void (*run_game)()) {
    if (begin_play(game)) run_game();
    finish_play();
}
void play_guess3() {
    play(game_names::guess3, [] { guess_game(GuessVariant::three); });
}
void play_guess9() {
    play(game_names::guess9, [] { guess_game(GuessVariant::nine); });
}
void play_high_low() {
    play(game_names::high_low, [] {
        ++game_settings.highlow_plays;  // refused choices count too
        zorvane::clear_screen();
        high_low_game();
    });
}
void play_lottery() { play(game_names::lottery, lottery_game); }
void page_sysop() {
    zorvane::clear_screen();
    zorvane::page_operator();
}

constexpr Command commands[] = {
    {'1', "3 Number Guess", play_guess3}, {'2', "9 Number Guess", play_guess9},
    {'3', "High/Low", play_high_low},     {'4', "Lotto", play_lottery},
    {'P', "Page Sysop", page_sysop},      {'T', "Top Players", show_top_players},
};

void echo_command(const Command& c) {
    using namespace zorvane;
    show_text("$YELLOW$");
    put_char(c.key);
    show_text("$CYAN$");
    put_text("=");
    show_text("$RED$");
    put_text(c.item);
    delay_ms(echo_pause_ms);
}

void say_goodbye_to_board(
    const char* why = "$RED$ Closing Kairon and returning you to the board...") {
    using namespace zorvane;
    clear_screen();
    show_line(why);
    show_line(titled("$BLUE$ ", " (BETA) 08-10-90 - thanks for playing!"));
}

// Where only the host can hang up (a pty or pipe it handed over), Goodbye says so and goes
// back to the board as Q does.
void log_off_caller() {
    if (!zorvane::door_can_end_call()) {
        say_goodbye_to_board("$RED$ Kairon cannot hang up here: log off at the board, please.");
        zorvane::delay_ms(cannot_hang_up_pause_ms);
        return;
    }
    zorvane::clear_screen();
    zorvane::run.logoff_pending = true;
    zorvane::run.mode_letter = zorvane::mode_goodbye;
}

// Acts on one key; false when the menu is to end.
bool act_on(char key) {
    if (key == 'Q') {
        say_goodbye_to_board();
        return false;
    }
    if (key == 'G') {
        log_off_caller();
        return false;
    }
    for (const Command& c : commands) {
        if (c.key == key) {
            echo_command(c);
            c.action();
            return true;
        }
    }
    zorvane::show_line(std::string("$MAGENTA$(") +
                       zorvane::key_name(static_cast<std::uint8_t>(key)).str() +
                       ") is not allowed dummy! Try again:");
    return true;
}

// Shows the menu and the prompt and waits for a key. A sysop key (255) is ignored silently
// and the wait goes on, unless it asked for the screen to be shown again (a chat, the node
// list): then 255 comes back and the next round redraws the menu.
std::uint8_t wait_for_command() {
    using namespace zorvane;
    new_line();
    display_file("Main.M", 1);
    show_time_used_left();
    show_text("$YELLOW$");
    put_text("Command? ");
    std::uint8_t key = get_key();
    while (key == no_key && output.line_count < stopped_count && !run.logoff_pending)
        key = get_key();
    return key;
}

}  // namespace

void show_banner() {
    using namespace zorvane;
    clear_screen();
    show_line(titled("$BLUE$                     ", " BETA - wager your minutes!"));
    show_line("$BLUE$              Four games of chance for the time you have online");
    show_line("$YELLOW$                  Guess right and win time, guess wrong and lose it");
}

void show_minutes_notice() {
    using namespace zorvane;
    show_line("$RED$ NOTICE!");
    show_line(std::string("$WHITE$ Minutes left is -> ") + int_to_text(minutes_left()).str());
    press_enter();
}

void command_menu() {
    using namespace zorvane;
    clear_screen();
    new_line();
    while (!run.logoff_pending) {
        // A flush or a forced redisplay leaves the count stopped or beyond; the menu is a
        // prompt and starts a fresh page, or get_key would answer Ctrl-K for ever.
        if (output.line_count >= stopped_count) output.line_count = 1;
        const std::uint8_t key = wait_for_command();
        if (run.logoff_pending) break;
        next_word();
        if (key == no_key) continue;  // a sysop key was handled while the menu waited
        if (!act_on(zorvane::ascii_upper(static_cast<char>(key)))) break;
    }
}

void main_flow() {
    using namespace zorvane;
    door_startup();
    read_sysop_settings();
    note_call_start();
    random_seed_from_entropy();
    run.program_name = titled(" ", " ");
    send_default_colour();
    const std::string entered = titled("**> ", " Entered at ") + time_text().str() + " <**";
    if (minutes_to_event() < 2) {
        log_line(entered, false);
        show_line("$RED$ Sorry, but an upcoming event must run!");
        door_shutdown();
    }
    show_banner();
    log_line(entered, false);  // the banner goes out first: the caller sees the door at once
    read_game_settings();
    show_minutes_notice();
    game_settings.highlow_plays = 0;
    command_menu();
    end_call();
    // A settings file that cannot be rewritten must not cost the caller the call: the host
    // still gets the caller's time back, and the exit code tells it that something failed.
    const bool settings_saved = write_game_settings();
    log_line(titled("**> ", " Closed at ") + time_text().str() + " <**", false);
    door_shutdown(settings_saved ? 0 : failed_run_exit_code);
}

}  // namespace kairon
