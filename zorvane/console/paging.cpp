// Paging and More prompts, the general question, the Enter pause and the command-line reader
// that fills the caller's stacked input.
#include "zorvane/console/paging.h"

#include <algorithm>
#include <string>

#include "zorvane/call/call_rules.h"
#include "zorvane/call/host_records.h"
#include "zorvane/call/run_record.h"
#include "zorvane/comm/com_driver.h"
#include "zorvane/comm/line_rules.h"
#include "zorvane/comm/wire.h"
#include "zorvane/console/display_file.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/util/strings.h"

namespace zorvane {

PagingState paging;

namespace {

constexpr std::string_view more_question = "More:";
constexpr std::string_view more_choices = "(Enter) or (Y)es, (N)o, (NS)non-stop? ";
constexpr std::string_view pause_question = "Press (Enter) to continue:";
constexpr std::string_view answer_translation = "ZORXMORE";
constexpr std::string_view replacement_answer = "NO";
constexpr int prompt_extra = 12;
constexpr int shortest_page = 5;

int page_length() { return caller_page_length(host.user_record.byte(user_field::page_length)); }
bool expert_mode() { return host.user_record.ch(user_field::expert) == 'Y'; }

// While logoff_pending is set only the logoff screen is shown. It goes on for a caller who is
// still there, until its end or the caller's Ctrl-K; one whose carrier is gone is not waited on.
bool logoff_screen_goes_on() {
    return paging.logoff_screen && output.line_count < cut_count &&
           (output.local_login || carrier_present());
}

// Cuts a trailing " NS" (or, when the line has no " NS", a trailing ";NS") and turns paging
// off. An earlier " NS" blocks the suffix.
void take_non_stop_suffix(Text<255>& answer) {
    std::size_t at = answer.find(" NS");
    if (at == std::string_view::npos) at = answer.find(";NS");
    if (at == std::string_view::npos || at + 3 != answer.size()) return;
    answer.cut(at);
    output.line_count = non_stop_count;
}

enum class MoreAnswer { go_on, stop, again };

// Acts on the word just taken from the answer to "More:".
MoreAnswer more_answer(Text<255>& saved_stacked) {
    Text<255> word = keys.current_word;
    if (word.empty() || word[0] == 'Y') return MoreAnswer::go_on;
    if (word[0] != 'N' && word[0] != 'F') {
        unget_word();  // the caller's word stays typed ahead for the next question
        word = replacement_answer;
    }
    if (word[0] == 'N' || run.logoff_pending) {
        if (word[0] == 'N' && word.size() > 1 && word[1] == 'S') {
            output.line_count = non_stop_count;
            return MoreAnswer::go_on;
        }
        if (!keys.stacked_input.empty()) saved_stacked = keys.stacked_input;
        output.line_count = stopped_count;
        return MoreAnswer::stop;
    }
    keys.stacked_input.clear();  // "F": ask again
    return MoreAnswer::again;
}

bool more_prompt() {
    Text<255> saved_stacked = keys.stacked_input;
    const Text<255> saved_word = keys.current_word;
    const Text<30> saved_colour = output.current_colour;
    MoreAnswer answer = MoreAnswer::again;
    while (answer == MoreAnswer::again) {
        if (run.mode_letter != mode_local) call_rules.show_time_prompt(false);
        keys.flush_ends_line = true;
        keys.line_flushed = false;
        ask(more_question, more_choices);
        keys.flush_ends_line = false;
        if (keys.line_flushed) {  // Ctrl-K: the display stops, and what was typed ahead goes
            saved_stacked.clear();
            output.line_count = stopped_count;
            answer = MoreAnswer::stop;
            break;
        }
        output.line_count = 1;
        next_word();
        answer = more_answer(saved_stacked);
    }
    keys.stacked_input = saved_stacked;
    keys.current_word = saved_word;
    output.current_colour = saved_colour;
    put_raw(saved_colour);
    return answer == MoreAnswer::stop;
}

}  // namespace

std::int16_t count_line(std::int16_t count) {
    const bool at_a_limit =
        count == stopped_count - 1 || count == cut_count - 1 || count == flushed_above;
    return at_a_limit ? count : static_cast<std::int16_t>(count + 1);
}

void start_new_page() {
    if (output.line_count >= 0 && output.line_count < stopped_count) output.line_count = 1;
}

bool more_check() {
    line_rules.time_limit_check();
    if (run.logoff_pending) return !logoff_screen_goes_on();
    if (output.line_count >= stopped_count) return true;
    if (run.mode_second_g || output.line_count <= page_length() || page_length() <= shortest_page)
        return false;
    return more_prompt();
}

int lines_before_more() {
    constexpr int no_prompt = 1 << 30;
    if (run.logoff_pending || run.mode_second_g || page_length() <= shortest_page) return no_prompt;
    return std::max(0, page_length() - output.line_count + 1);
}

void ask(std::string_view question, std::string_view choices) {
    question = question.substr(0, 80);
    choices = choices.substr(0, 80);
    show_prompt(question, choices);
    read_command_line(static_cast<int>(question.size() + choices.size()) + prompt_extra);
    xlat(answer_translation);
    output.line_count = 1;
}

void press_enter() {
    new_line();
    keys.current_word.clear();
    keys.stacked_input.clear();
    ask(pause_question, "");
}

void pause_if_paging() {
    if (expert_mode() || run.mode_second_g) return;
    if (output.line_count >= 2 && output.line_count < stopped_count) press_enter();
}

void read_command_line(int erase_count) {
    keys.stacked_input.clear();
    get_line(keys.stacked_input, 255);
    upcase_text(keys.stacked_input);
    if (erase_count > 0)
        erase_line(0);  // the answer is on the line already
    else
        new_line();
    take_non_stop_suffix(keys.stacked_input);
}

}  // namespace zorvane
