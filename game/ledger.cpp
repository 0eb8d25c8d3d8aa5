// The ledger's SQL: the schema, and one prepared statement with bound parameters for each
// question and change. Nothing here knows the limits; daily_limits decides with what it reads.
#include "game/ledger.h"

#include <sqlite3.h>

#include <string>

namespace kairon {

namespace {

// Run at each opening for writing; IF NOT EXISTS leaves existing tables as they are, so a column
// added here does not reach a database that already has the table. A play starts with zero amounts
// and finished = 0, which add_to_play changes later.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS calls (
    id INTEGER PRIMARY KEY,
    started TEXT NOT NULL,
    ended TEXT,
    node TEXT NOT NULL,
    caller TEXT NOT NULL,
    caller_key TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS plays (
    id INTEGER PRIMARY KEY,
    call_id INTEGER NOT NULL REFERENCES calls(id),
    at TEXT NOT NULL,
    day TEXT NOT NULL,
    node TEXT NOT NULL,
    caller TEXT NOT NULL,
    caller_key TEXT NOT NULL,
    game TEXT NOT NULL,
    minutes INTEGER NOT NULL DEFAULT 0,
    seconds INTEGER NOT NULL DEFAULT 0,
    finished INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS plays_by_caller_day ON plays (caller_key, day);
CREATE INDEX IF NOT EXISTS plays_by_day ON plays (day);
)sql";

// A caller's name is shown as it was given last: a bare column beside max(id) in a group
// is taken from the row with that id.

// One prepared statement: parameters bound by position from 1, rows stepped, finalized at the
// end of its scope.
class Statement {
public:
    // A failed prepare leaves ok_ false and s_ null. Later binds and row() then do nothing, so
    // callers can chain them and check once at the end; finalizing a null statement is harmless.
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be bound, as
        // first_day_of does, though the statement is stepped later.
        ok_ = ok_ && sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()),
                                       SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement& bind(int i, std::int64_t n) {
        ok_ = ok_ && sqlite3_bind_int64(s_, i, n) == SQLITE_OK;
        return *this;
    }
    // True with a row to read; false at the end or on an error (then failed() is true).
    bool row() {
        if (!ok_) return false;
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        ok_ = rc == SQLITE_DONE;
        return false;
    }
    // Runs a statement that returns no rows.
    bool run() {
        row();
        return ok_;
    }
    bool failed() const { return !ok_; }
    std::int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
    std::string text(int col) const {
        // Columns count from 0, unlike parameters. The text is fetched before its byte length, as
        // SQLite asks, and NULL reads as an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : "";
    }

private:
    sqlite3_stmt* s_ = nullptr;
    bool ok_ = false;
};

}  // namespace

// Always returns false, so callers can write `|| fail(...)`. It must run before close() or another
// statement on the connection, either of which would lose the engine's message.
bool Ledger::fail(std::string_view what) {
    error_ = path_ + ": " + std::string(what) + " (" +
             (db_ ? sqlite3_errmsg(db_) : "out of memory") + ")";
    return false;
}

bool Ledger::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Any database already open is closed first. When opening fails the handle is closed again, so
// is_open() is false, while error() keeps its text.
bool Ledger::open(const std::string& path, bool for_writing) {
    close();
    path_ = path;
    // SQLITE_OPEN_NOMUTEX drops SQLite's own locking of the connection, so one Ledger must not be
    // used by two threads at once.
    const int flags =
        (for_writing ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
        SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        fail("cannot be opened");
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, ledger_busy_ms);
    // Every node shares the file: readers never wait for a writer, and a commit needs no
    // flush of its own (the write-ahead log is flushed at each checkpoint).
    const bool ready = for_writing ? exec("PRAGMA journal_mode=WAL") &&
                                         exec("PRAGMA synchronous=NORMAL") && exec(schema)
                                   : exec("SELECT count(*) FROM plays");
    // SQLite may open a file it cannot write as read-only and still report success, so this is
    // asked separately. In that case no engine error exists, hence the message without fail().
    if (!ready || (for_writing && sqlite3_db_readonly(db_, "main") == 1)) {
        if (ready)
            error_ = path_ + ": cannot be written (read-only)";
        else
            fail(for_writing ? "cannot be used" : "cannot be read");
        close();
        return false;
    }
    return true;
}

void Ledger::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Ledger::begin_write() { return exec("BEGIN IMMEDIATE") || fail("cannot be written"); }

// A failed COMMIT can leave the transaction open, so it is rolled back here and the caller need
// not do so. The reason is recorded first, because the rollback would replace it.
bool Ledger::commit() {
    if (exec("COMMIT")) return true;
    fail("cannot be written");
    rollback();
    return false;
}

void Ledger::rollback() {
    // Autocommit is off only inside a transaction. SQLite ends some failed transactions by itself,
    // and a ROLLBACK then would be an error.
    if (sqlite3_get_autocommit(db_) == 0) exec("ROLLBACK");
}

// An aggregate without GROUP BY gives one row even when no play matches, so a caller's first look
// of the day yields 0 and 0, and a missing row means an error. Unfinished plays count too.
std::optional<DayTotals> Ledger::day_totals(std::string_view caller_key, std::string_view day) {
    Statement s(db_,
                "SELECT count(*), coalesce(sum(minutes), 0) FROM plays "
                "WHERE caller_key = ?1 AND day = ?2");
    s.bind(1, caller_key).bind(2, day);
    if (!s.row()) return fail("cannot be read"), std::nullopt;
    return DayTotals{static_cast<int>(s.integer(0)), s.integer(1)};
}

// Leaves `ended` NULL until end_call fills it in. The id returned is the row's primary key, which
// plays refer to as call_id.
std::optional<std::int64_t> Ledger::insert_call(const LedgerCall& c) {
    Statement s(db_,
                "INSERT INTO calls (started, node, caller, caller_key) VALUES (?1, ?2, ?3, ?4)");
    s.bind(1, c.started).bind(2, c.node).bind(3, c.caller).bind(4, c.caller_key);
    if (!s.run()) return fail("cannot be written"), std::nullopt;
    return sqlite3_last_insert_rowid(db_);
}

// An id that matches no row is no error to SQL: the result is still true. The same holds for
// add_to_play and delete_play.
bool Ledger::end_call(std::int64_t id, std::string_view ended) {
    Statement s(db_, "UPDATE calls SET ended = ?2 WHERE id = ?1");
    s.bind(1, id).bind(2, ended);
    return s.run() || fail("cannot be written");
}

std::optional<std::int64_t> Ledger::insert_play(const LedgerPlay& p) {
    Statement s(db_,
                "INSERT INTO plays (call_id, at, day, node, caller, caller_key, game) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, p.call_id).bind(2, p.at).bind(3, p.day).bind(4, p.node).bind(5, p.caller);
    s.bind(6, p.caller_key).bind(7, p.game);
    if (!s.run()) return fail("cannot be written"), std::nullopt;
    return sqlite3_last_insert_rowid(db_);
}

// Adds to what the play holds, so several results may be given for one play: +10 and then -4
// minutes leave 6.
bool Ledger::add_to_play(std::int64_t id, std::int64_t minutes, std::int64_t seconds) {
    Statement s(db_,
                "UPDATE plays SET minutes = minutes + ?2, seconds = seconds + ?3, "
                "finished = 1 WHERE id = ?1");
    s.bind(1, id).bind(2, minutes).bind(3, seconds);
    return s.run() || fail("cannot be written");
}

bool Ledger::delete_play(std::int64_t id) {
    Statement s(db_, "DELETE FROM plays WHERE id = ?1");
    s.bind(1, id);
    return s.run() || fail("cannot be written");
}

// Days compare as text, which for YYYY-MM-DD is also date order, and "" sorts before them all.
// max(id) is selected only to pick the latest name, so column 1 is not read. Equal minutes are
// ordered by caller_key.
std::optional<std::vector<Standing>> Ledger::top_players(std::string_view since_day, int count) {
    Statement s(db_,
                "SELECT caller, max(id), sum(minutes), sum(finished) FROM plays "
                "WHERE day >= ?1 GROUP BY caller_key "
                "ORDER BY sum(minutes) DESC, caller_key LIMIT ?2");
    s.bind(1, since_day).bind(2, std::int64_t{count});
    std::vector<Standing> out;
    while (s.row()) out.push_back({s.text(0), s.integer(2), static_cast<int>(s.integer(3))});
    // row() is false both at the end and on an error, so this check keeps a list cut short from
    // passing as complete.
    if (s.failed()) return fail("cannot be read"), std::nullopt;
    return out;
}

// Wins and losses are summed apart, not netted: plays of +30, -10 and +5 give won 35 and lost 10.
// Column 3, max(id), is skipped; it makes the name the last one given on that day.
std::optional<std::vector<ReportRow>> Ledger::report(std::string_view since_day) {
    Statement s(db_,
                "SELECT day, caller, count(*), max(id), "
                "sum(CASE WHEN minutes > 0 THEN minutes ELSE 0 END), "
                "sum(CASE WHEN minutes < 0 THEN -minutes ELSE 0 END) FROM plays "
                "WHERE day >= ?1 GROUP BY day, caller_key ORDER BY day, caller_key");
    s.bind(1, since_day);
    std::vector<ReportRow> out;
    while (s.row())
        out.push_back(
            {s.text(0), s.text(1), static_cast<int>(s.integer(2)), s.integer(4), s.integer(5)});
    if (s.failed()) return fail("cannot be read"), std::nullopt;
    return out;
}

std::optional<std::string> Ledger::first_day_of(std::string_view day, int days) {
    Statement s(db_, "SELECT date(?1, ?2)");
    // The span includes `day` itself: 7 days ending on the 10th bind "-6 days" and give the 4th. A
    // span of 1, 0 or less gives `day` back.
    s.bind(1, day).bind(2, "-" + std::to_string(days > 0 ? days - 1 : 0) + " days");
    if (!s.row()) return fail("cannot be read"), std::nullopt;
    return s.text(0);
}

}  // namespace kairon
