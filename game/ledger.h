// The ledger: every play and every call of every node in one SQLite database file. Each
// operation is one short statement with bound parameters; writes that decide on what they
// read run inside an immediate transaction, which takes the write lock at once (waiting at
// most the busy time-out for another node's) and is never held while the caller is awaited.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kairon {

// A call and a play as the ledger keeps them; times are the door's local time
// "YYYY-MM-DD HH:MM:SS", days "YYYY-MM-DD"; `caller_key` is the caller's name folded to
// upper case, what callers are compared by.
struct LedgerCall {
    std::string started, node, caller, caller_key;
};
struct LedgerPlay {
    std::int64_t call_id = 0;
    std::string at, day, node, caller, caller_key, game;
};
struct DayTotals {
    int plays = 0;             // games started
    std::int64_t minutes = 0;  // net minutes won (negative: lost)
};
// A caller's standing: the name as last given, net minutes and games finished.
struct Standing {
    std::string caller;
    std::int64_t minutes = 0;
    int plays = 0;
};
// One line of the report: a caller's day.
struct ReportRow {
    std::string day, caller;
    int plays = 0;
    std::int64_t won = 0, lost = 0;  // minutes; lost as a positive figure
};

class Ledger {
public:
    Ledger() = default;
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;
    ~Ledger() { close(); }

    // Opens the database at a Linux path, creating it and its tables when `for_writing`;
    // read-only otherwise (the file must exist). False with error() saying why.
    bool open(const std::string& path, bool for_writing);
    bool is_open() const { return db_ != nullptr; }
    void close();
    // What failed last: the file and the engine's reason.
    const std::string& error() const { return error_; }

    bool begin_write();
    bool commit();
    void rollback();

    std::optional<DayTotals> day_totals(std::string_view caller_key, std::string_view day);
    std::optional<std::int64_t> insert_call(const LedgerCall& call);
    bool end_call(std::int64_t id, std::string_view ended);
    std::optional<std::int64_t> insert_play(const LedgerPlay& play);
    // Adds a result to a play and marks it finished.
    bool add_to_play(std::int64_t id, std::int64_t minutes, std::int64_t seconds);
    bool delete_play(std::int64_t id);
    // The `count` callers with the most net minutes from `since_day` on ("" : all days).
    std::optional<std::vector<Standing>> top_players(std::string_view since_day, int count);
    // Every caller's day from `since_day` on ("": all), by day and caller.
    std::optional<std::vector<ReportRow>> report(std::string_view since_day);
    // The day `days` - 1 days before `day` (the first day of a span of `days` days).
    std::optional<std::string> first_day_of(std::string_view day, int days);

private:
    bool fail(std::string_view what);
    bool exec(const char* sql);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string error_;
};

// The busy time-out: how long a statement waits for another node's write lock.
inline constexpr int ledger_busy_ms = 2000;

}  // namespace kairon
