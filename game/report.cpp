// kairon report: reads the ledger named by KAIRON.INI beside the settings file (read-only,
// so a report never stands in a node's way) and prints each caller's days.
#include "game/report.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "game/commands.h"
#include "game/daily_limits.h"
#include "game/sysop_settings.h"
#include "zorvane/platform/dos_files.h"

namespace kairon {

namespace {

// A field is quoted only when it holds a comma, a quote or a line break, and quotes inside it are
// doubled: a,"b" becomes "a,""b""".
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Takes the same parameters as csv_row, so that report_text can pick either through one function
// pointer.
std::string table_row(const std::string& day, const std::string& caller, long long plays,
                      long long won, long long lost) {
    char row[160];
    // The caller's name is padded and cut to 25 characters to keep the columns in line. The net
    // figure carries its sign: 30 won and 45 lost shows -15. A row too long for the buffer is cut
    // by snprintf, not written past its end.
    std::snprintf(row, sizeof row, "%-10s  %-25.25s %6lld %8lld %8lld %+8lld\n", day.c_str(),
                  caller.c_str(), plays, won, lost, won - lost);
    return row;
}

std::string csv_row(const std::string& day, const std::string& caller, long long plays,
                    long long won, long long lost) {
    return csv_field(day) + "," + csv_field(caller) + "," + std::to_string(plays) + "," +
           std::to_string(won) + "," + std::to_string(lost) + "," + std::to_string(won - lost) +
           "\n";
}

struct Options {
    int days = 0;  // 0: every day
    bool csv = false;
    std::string config;
};

// Options and the settings name may come in any order, but exactly one name is required; a second
// one is refused, as is an unknown option.
bool parse_options(const CommandLine& line, Options& o) {
    const std::vector<std::string_view>& args = line.args;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--csv") {
            // With no value after it, --days fails this test and ends in the last branch as a
            // wrong parameter.
            o.csv = true;
        } else if (a == "--days" && i + 1 < args.size()) {
            const std::string_view n = args[++i];
            // Digits only and at most five of them, so stoi can neither throw nor overflow: the
            // largest value is 99999.
            if (n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != n.npos)
                return false;
            o.days = std::stoi(std::string(n));
            // A typed 0 is refused because 0 in this field means that no limit was given.
            if (o.days < 1) return false;
        } else if (o.config.empty() && !a.empty() && a.front() != '-') {
            o.config = a;
        } else {
            return false;
        }
    }
    return !o.config.empty();
}

// Messages go to standard error, so a report redirected from standard output holds no error text.
void say_error(const std::string& what) {
    const std::string text = "kairon report: " + what + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

std::string report_text(const std::vector<ReportRow>& rows, bool csv) {
    const auto line = csv ? csv_row : table_row;
    std::string out =
        csv ? "day,caller,plays,won,lost,net\n"
            : "Day         Caller                     Plays      Won     Lost      Net\n";
    long long plays = 0, won = 0, lost = 0;
    for (const ReportRow& r : rows) {
        out += line(r.day, r.caller, r.plays, r.won, r.lost);
        plays += r.plays;
        won += r.won;
        lost += r.lost;
    }
    // The totals use the row formatter too, with an empty caller. Without rows, the CSV ends in
    // total,,0,0,0,0.
    out += line(csv ? "total" : "Total", "", plays, won, lost);
    return out;
}

int report_command(const CommandLine& line) {
    Options o;
    if (!parse_options(line, o)) return subcommand_usage_error(line, "report", "wrong parameters");
    SysopSettings s;
    std::string error;
    if (!load_sysop_settings(o.config, s, error)) {
        say_error(error);
        return 1;
    }
    const std::string path = ledger_path(s, o.config);
    if (path.empty()) {
        say_error("no ledger is kept (ledger = none)");
        return 1;
    }
    if (zorvane::platform::path_kind(path) != zorvane::platform::PathKind::file) {
        say_error(path + ": no ledger yet (nothing was played)");
        return 1;
    }
    Ledger ledger;
    std::optional<std::string> since = std::string();
    // The first day is asked only of a ledger that opened. Without --days, since stays an empty
    // string, which still counts as a value in the next test.
    if (ledger.open(path, false) && o.days > 0) since = ledger.first_day_of(today_text(), o.days);
    // A failed open, an unset first day and a failed report all leave rows empty, so one branch
    // handles them.
    const auto rows = ledger.is_open() && since ? ledger.report(*since) : std::nullopt;
    if (!rows) {
        say_error(ledger.error());
        return 1;
    }
    const std::string text = report_text(*rows, o.csv);
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only have filled the buffer, so the flush is checked as well; a full disk can
    // show up there first.
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace kairon
