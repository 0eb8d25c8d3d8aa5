// Menu command T: two lists from the ledger, each paged like any listing. The rows are read
// first, so no statement of the ledger is open while a More prompt waits for the caller.
#include "game/top_players.h"

#include <cstdio>

#include "game/daily_limits.h"
#include "zorvane/console/output.h"
#include "zorvane/console/paging.h"
#include "zorvane/lifecycle/startup.h"

namespace kairon {

namespace {

// One list: its heading, then its rows; false when the caller stopped the listing.
bool show_list(const char* heading, const std::vector<Standing>& list) {
    using namespace zorvane;
    if (more_check()) return false;
    new_line();
    show_line(std::string("$YELLOW$ ") + heading);
    for (const std::string& line : top_player_lines(list)) {
        if (more_check()) return false;
        show_text("$CYAN$");
        put_line(line);  // names as the host gave them: never read for macros
    }
    return true;
}

}  // namespace

std::vector<std::string> top_player_lines(const std::vector<Standing>& list) {
    std::vector<std::string> lines;
    if (list.empty()) return {"   No plays on record."};
    lines.push_back("   #  Caller                      Minutes  Games");
    int rank = 0;
    for (const Standing& s : list) {
        char row[96];
        std::snprintf(row, sizeof row, "  %2d  %-25.25s %+8lld  %5d", ++rank, s.caller.c_str(),
                      static_cast<long long>(s.minutes), s.plays);
        lines.emplace_back(row);
    }
    return lines;
}

void show_top_players() {
    using namespace zorvane;
    clear_screen();
    show_line("$GREEN$ The top players of Kairon");
    Ledger* ledger = run_ledger();
    const std::optional<std::string> since =
        ledger ? ledger->first_day_of(today_text(), top_player_days) : std::nullopt;
    const auto week = since ? ledger->top_players(*since, top_player_count) : std::nullopt;
    const auto ever = week ? ledger->top_players("", top_player_count) : std::nullopt;
    if (!ever) {
        new_line();
        show_line("$MAGENTA$ The list of top players is not kept on this board just now.");
    } else if (show_list("The last seven days", *week)) {
        show_list("Of all time", *ever);
    }
    if (!run.logoff_pending) press_enter();
}

}  // namespace kairon
