// The history in a SQLite file, in WAL mode: readers (the API, `velmora history`) never wait
// for the gateway's writes, and a gateway killed mid-write leaves a file that opens as it was
// at its last commit.
#include "gateway/history/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "gateway/history/migrate.h"
#include "gateway/history/retention.h"
#include "gateway/history/row_of.h"
#include "gateway/history/schema.h"

namespace velmora::gateway::history {
namespace {

constexpr int kApplicationId = 0x564d4853;  // "VMHS" in the file header
// How long a statement waits for another connection's lock before it fails with SQLITE_BUSY, which
// KindOf reports as Unavailable.
constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kReadsPerStatement = 128;  // 8 values each, well below SQLite's bound

// The store turns extended result codes on, and these keep the primary code in their low byte.
// SQLITE_BUSY_SNAPSHOT, 517, becomes 517 & 0xff = 5, which is SQLITE_BUSY. Without the mask such
// codes would fall through to Failed.
StoreError::Kind KindOf(int code) {
    switch (code & 0xff) {
        case SQLITE_FULL:
            return StoreError::Kind::Full;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_CANTOPEN:
            return StoreError::Kind::Unavailable;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return StoreError::Kind::Foreign;
        default:
            return StoreError::Kind::Failed;
    }
}

class SqliteStore;

// A prepared statement, reset after each use.
class Prepared {
  public:
    // Only the first SQL statement in `text` is compiled, because the pointer to the rest is not
    // asked for; several statements need several Prepared. When this throws the destructor does
    // not run, but SQLite leaves no statement behind after a failed prepare.
    Prepared(sqlite3* db, const std::string& text, const std::string& where) : where_(where) {
        const int rc = sqlite3_prepare_v3(db, text.c_str(), static_cast<int>(text.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
        if (rc != SQLITE_OK) {
            throw StoreError(KindOf(rc), where + ": " + sqlite3_errmsg(db));
        }
    }
    // Must run before the connection closes: sqlite3_close refuses while statements are left.
    ~Prepared() { sqlite3_finalize(statement_); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // The reset comes first because SQLite refuses to bind to a statement that is part way through
    // its rows. Clearing makes any parameter not given here NULL instead of keeping its former
    // value. Parameters count from 1.
    void Bind(const std::vector<sql::Value>& values) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        int index = 1;
        for (const sql::Value& value : values)
            BindOne(index++, value);
    }
    void BindOne(int index, const sql::Value& value) {
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(statement_, index, *number);
        } else {
            const std::string& text = std::get<std::string>(value);
            // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so the values
            // must stay alive and unchanged until the last Step that uses them.
            sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_STATIC);
        }
    }
    void BindInt(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    // The caller's string must outlive the Step, as in BindOne.
    void BindText(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
    }
    void BindNull(int index) { sqlite3_bind_null(statement_, index); }
    void Reset() { sqlite3_reset(statement_); }
    // true: a row is there.
    bool Step() {
        // A failure throws, so false means that the statement ran to its end. The message is
        // copied before the reset, since later calls on the connection can replace it.
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        const std::string message = sqlite3_errmsg(sqlite3_db_handle(statement_));
        sqlite3_reset(statement_);
        throw StoreError(KindOf(rc), where_ + ": " + message);
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::string Text(int column) const {
        // The text is fetched before its length, because that call may convert the value, and
        // sqlite3_column_bytes then measures the converted form. A number comes back as its
        // decimal text, and a NULL as an empty string.
        const auto* text = sqlite3_column_text(statement_, column);
        return text == nullptr
                   ? std::string()
                   : std::string(
                         reinterpret_cast<const char*>(text),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
    std::string where_;
};

// One SQLite connection serves as the Store that callers see and, privately, as the Session
// through which the migrations and the retention run their SQL. Writes go through statements
// cached by text, while queries prepare their own, since their text varies with the filter. The
// connection is opened without SQLite's mutex, so two threads must not use one store at the same
// time.
class SqliteStore final : public Store, private Session {
  public:
    // The order matters: open, set the timeout, check whose file it is, and only then change
    // settings, migrate and mark the file. A read-only open does no more than the checks.
    SqliteStore(const Target& target, const OpenOptions& options) : path_(target.path) {
        where_ = "history " + path_;
        if (!options.read_only) {
            const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
            // A failure here is not reported by itself: the open below then fails and names the
            // file.
            std::error_code ignored;
            if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
        }
        const int flags = (options.read_only ? SQLITE_OPEN_READONLY
                                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                          SQLITE_OPEN_NOMUTEX;
        const int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite usually gives a handle even when the open fails; it holds the message and
            // must still be closed. Without memory for a handle there is none to ask.
            const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError(StoreError::Kind::Unavailable,
                             "cannot open " + where_ + ": " + message +
                                 (options.read_only ? " (does the file exist?)" : ""));
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        try {
            CheckOurs();
            if (!options.read_only) {
                Exec("PRAGMA journal_mode = WAL");
                Exec("PRAGMA synchronous = NORMAL");  // with WAL: a crash of the process loses
                                                      // nothing committed
                Exec("PRAGMA cache_size = -65536");  // 64 MB: the indexes' hot pages stay in memory
                Exec("PRAGMA wal_autocheckpoint = 10000");
                // Beyond this size writes fail with SQLITE_FULL, which reaches the caller as
                // StoreError::Kind::Full. Zero sets no limit.
                if (options.sqlite_max_pages > 0) {
                    Exec("PRAGMA max_page_count = " + std::to_string(options.sqlite_max_pages));
                }
            }
            CheckAndMigrate(*this, options.migrate && !options.read_only);
            // Last, so that a file is marked only after the check and the migration have returned
            // without an error.
            if (!options.read_only)
                Exec("PRAGMA application_id = " + std::to_string(kApplicationId));
        } catch (...) {
            // A constructor that throws gets no destructor call, so the connection is closed here,
            // after its statements.
            statements_.clear();
            sqlite3_close(db_);
            throw;
        }
    }

    // The cached statements go first, or sqlite3_close would refuse. The lock's descriptor goes
    // last: closing any descriptor of a file drops the process's fcntl locks on it, which SQLite
    // relies on while the connection is open.
    ~SqliteStore() override {
        statements_.clear();
        sqlite3_close(db_);
        if (lock_fd_ >= 0) close(lock_fd_);
    }

    std::string Engine() const override { return "SQLite"; }

    // Stores a batch as a whole or not at all. BEGIN IMMEDIATE takes the write lock at once, so a
    // wait for another writer happens here and not halfway through. It stands outside the try
    // because a failed BEGIN leaves nothing to roll back. A batch written twice adds no second
    // rows, as the inserts merge or ignore what is already there.
    void Write(const Batch& batch) override {
        Exec("BEGIN IMMEDIATE");
        try {
            Prepared& visit = Statement(sql::VisitUpsert(1));
            // Bindings survive a Reset, so each pass must set all 13 parameters, in the order of
            // kVisitColumns; one left out would carry over from the visit before.
            for (const Visit& v : batch.visits) {
                visit.Reset();
                visit.BindText(1, v.gateway);
                visit.BindInt(2, v.id);
                visit.BindText(3, v.reader);
                visit.BindInt(4, v.antenna);
                visit.BindText(5, v.epc);
                visit.BindInt(6, v.first_seen_ms);
                visit.BindInt(7, v.last_seen_ms);
                visit.BindInt(8, v.reads);
                visit.BindInt(9, v.peak_rssi);
                visit.BindInt(10, v.rssi_sum);
                // gone_ms and ended are set together or both left NULL. A NULL gone_ms is what
                // marks a visit as still present, for the presence filter, for retention and for
                // CloseOpenVisits.
                if (v.gone_ms) {
                    visit.BindInt(11, *v.gone_ms);
                    visit.BindText(12, v.ended);
                } else {
                    visit.BindNull(11);
                    visit.BindNull(12);
                }
                // NULL, not an empty text, keeps the visit out of the partial index on pure_uri,
                // which holds only rows that have one.
                if (v.pure_uri.empty()) {
                    visit.BindNull(13);
                } else {
                    visit.BindText(13, v.pure_uri);
                }
                visit.Step();
            }
            WriteReads(batch.reads);
            Prepared& event = Statement(sql::EventInsert(1));
            for (const ReaderEvent& e : batch.events) {
                event.Reset();
                event.BindText(1, e.gateway);
                event.BindInt(2, e.id);
                event.BindText(3, e.reader);
                event.BindInt(4, e.time_ms);
                event.BindText(5, e.state);
                event.BindInt(6, e.inventory ? 1 : 0);
                event.BindText(7, e.error);
                event.BindText(8, e.message);
                event.BindText(9, e.type);
                // `changes` is a nullable column, so an event without changes stores NULL; the
                // other text columns are NOT NULL and store an empty text as it is.
                if (e.changes.empty()) {
                    event.BindNull(10);
                } else {
                    event.BindText(10, e.changes);
                }
                event.Step();
            }
            WriteBusiness(batch.business);
            // The value is bound twice, as the new value and as the test, so the stored maximum
            // only grows: with 9000 stored, a batch of 5000 changes nothing. Being in the same
            // transaction, it becomes visible together with the visits it bounds.
            if (batch.longest_visit_ms > 0) {
                Exec(sql::kLongestUpdate, {batch.longest_visit_ms, batch.longest_visit_ms});
            }
            Exec("COMMIT");
        } catch (...) {
            Rollback();
            throw;
        }
    }

    // SQLite itself decides which tables need fresh statistics, so a call may do nothing.
    void Analyze() override { Exec("PRAGMA optimize"); }

    Page<Visit> Visits(const Filter& filter) override {
        // Read anew for each query, since the writer may have raised it; without a stored value it
        // counts as 0.
        const auto longest = One(sql::kLongestSelect);
        const sql::Statement statement = sql::Visits(filter, longest ? std::stoll(*longest) : 0);
        Prepared query(db_, statement.text, where_);
        query.Bind(statement.values);
        Page<Visit> page;
        while (query.Step()) {
            page.rows.push_back(VisitOf(query));
        }
        // The cursor must take the column that the query sorts by, first_seen_ms here and time_ms
        // in the three queries below; with another one, pages would skip or repeat rows.
        Trim(page, filter, [](const Visit& v) { return v.first_seen_ms; });
        return page;
    }

    Page<Read> Reads(const Filter& filter) override {
        const sql::Statement statement = sql::Reads(filter);
        Prepared query(db_, statement.text, where_);
        query.Bind(statement.values);
        Page<Read> page;
        while (query.Step()) {
            page.rows.push_back(ReadOf(query));
        }
        Trim(page, filter, [](const Read& r) { return r.time_ms; });
        return page;
    }

    Page<ReaderEvent> ReaderEvents(const Filter& filter) override {
        const sql::Statement statement = sql::ReaderEvents(filter);
        Prepared query(db_, statement.text, where_);
        query.Bind(statement.values);
        Page<ReaderEvent> page;
        while (query.Step()) {
            page.rows.push_back(ReaderEventOf(query));
        }
        Trim(page, filter, [](const ReaderEvent& e) { return e.time_ms; });
        return page;
    }

    Page<BusinessEvent> BusinessEvents(const Filter& filter) override {
        const sql::Statement statement = sql::BusinessEvents(filter);
        Prepared query(db_, statement.text, where_);
        query.Bind(statement.values);
        Page<BusinessEvent> page;
        while (query.Step()) {
            page.rows.push_back(BusinessEventOf(query));
        }
        Trim(page, filter, [](const BusinessEvent& e) { return e.time_ms; });
        return page;
    }

    // Each table counts for itself and for each gateway: a highest visit id of 41 gives 42, and a
    // gateway without rows starts at 1. Nothing is reserved, so the caller must hand out the
    // following ids itself.
    NextIds Next(const std::string& gateway) override {
        NextIds ids;
        ids.visit = std::stoll(One(sql::kNextVisit, {gateway}).value_or("1"));
        ids.read = std::stoll(One(sql::kNextRead, {gateway}).value_or("1"));
        ids.event = std::stoll(One(sql::kNextEvent, {gateway}).value_or("1"));
        ids.business = std::stoll(One(sql::kNextBusiness, {gateway}).value_or("1"));
        return ids;
    }

    // Closes each open visit of the gateway at its last read, with 'restart' as its end. This
    // includes visits that the running process has written, so it belongs before the first Write.
    // Returns how many were closed.
    std::int64_t CloseOpenVisits(const std::string& gateway) override {
        Exec(sql::kCloseOpen, {gateway});
        return sqlite3_changes64(db_);
    }

    // RetainTables gets this store as its session and a callback that runs one delete. The number
    // of rows removed is read right after it, because sqlite3_changes64 speaks of the latest
    // change on the connection.
    std::int64_t Retain(const std::string& gateway, const Retention& retention, std::int64_t now_ms,
                        std::int64_t chunk) override {
        return RetainTables(*this, gateway, retention, now_ms, chunk,
                            [this](const sql::Statement& remove) -> std::int64_t {
                                Exec(remove.text, remove.values);
                                return sqlite3_changes64(db_);
                            });
    }

    // Counts the rows of every gateway in the file. SQLite keeps no row count, so the time this
    // takes grows with the tables.
    Counts Count() override {
        Counts counts;
        counts.visits = std::stoll(One("SELECT COUNT(*) FROM history_visits").value_or("0"));
        counts.reads = std::stoll(One("SELECT COUNT(*) FROM history_reads").value_or("0"));
        counts.events = std::stoll(One("SELECT COUNT(*) FROM history_reader_events").value_or("0"));
        counts.business =
            std::stoll(One("SELECT COUNT(*) FROM history_business_events").value_or("0"));
        return counts;
    }

    // The write-ahead log counts too, as commits stay there until a checkpoint moves them into the
    // main file. A file that does not exist adds nothing.
    std::int64_t SizeBytes() override {
        std::int64_t total = 0;
        for (const std::string suffix : {"", "-wal"}) {
            struct stat info {};
            if (stat((path_ + suffix).c_str(), &info) == 0) total += info.st_size;
        }
        return total;
    }

  private:
    // Many reads to a statement: one step of the statement per kReadsPerStatement reads.
    void WriteReads(const std::vector<Read>& reads) {
        std::size_t start = 0;
        while (start < reads.size()) {
            // 300 reads run as statements of 128, 128 and 44 rows. The row count is part of the
            // text, so each size gets its own cached statement, at most 128 of them.
            const std::size_t count = std::min(kReadsPerStatement, reads.size() - start);
            Prepared& read = Statement(sql::ReadInsert(count));
            read.Reset();
            // The index runs on across the rows: the first read takes parameters 1 to 8, the
            // second 9 to 16. The texts point into `reads`, which lives until the Step.
            int index = 1;
            for (std::size_t i = start; i < start + count; ++i) {
                const Read& r = reads[i];
                read.BindText(index++, r.gateway);
                read.BindInt(index++, r.id);
                read.BindInt(index++, r.visit);
                read.BindText(index++, r.reader);
                read.BindInt(index++, r.antenna);
                read.BindText(index++, r.epc);
                read.BindInt(index++, r.time_ms);
                read.BindInt(index++, r.rssi);
            }
            read.Step();
            start += count;
        }
    }

    void WriteBusiness(const std::vector<BusinessEvent>& events) {
        // Returns before a statement is prepared for nothing.
        if (events.empty()) return;
        Prepared& insert = Statement(sql::BusinessInsert(1));
        for (const BusinessEvent& e : events) {
            insert.Reset();
            // The order of the calls below is the order of kBusinessColumns; a column added there
            // needs its bind at the same place.
            int index = 1;
            insert.BindText(index++, e.gateway);
            insert.BindInt(index++, e.id);
            insert.BindText(index++, e.event_id);
            insert.BindText(index++, e.type);
            insert.BindText(index++, e.reader);
            insert.BindInt(index++, e.antenna);
            insert.BindInt(index++, e.time_ms);
            insert.BindText(index++, e.epc);
            insert.BindText(index++, e.uri);
            insert.BindText(index++, e.digital_link);
            insert.BindText(index++, e.zone);
            insert.BindText(index++, e.from_zone);
            insert.BindText(index++, e.door);
            insert.BindText(index++, e.direction);
            insert.BindText(index++, e.side);
            insert.BindInt(index++, e.rssi);
            insert.Step();
        }
    }

    // A file that SQLite cannot read, or one that another program marked as its own.
    void CheckOurs() {
        std::optional<std::string> id;
        try {
            // Opening does not yet read the file, so this first read is where something that is no
            // database shows up. Only that case gets the clearer message; a busy file, for
            // example, keeps its own error.
            id = One("PRAGMA application_id");
        } catch (const StoreError& error) {
            if (error.kind() == StoreError::Kind::Foreign) {
                throw StoreError(StoreError::Kind::Foreign,
                                 where_ +
                                     " is not a SQLite database (not a velmora history): "
                                     "give another file");
            }
            throw;
        }
        if (id && *id != "0" && *id != std::to_string(kApplicationId)) {
            throw StoreError(StoreError::Kind::Foreign,
                             where_ + " is another program's SQLite database (application id " +
                                 *id + "): give another file");
        }
        if (TableExists("history_schema")) return;
        // Unmarked and without history_schema, the file is accepted only if it has no tables, as a
        // new one does. SQLite's own tables do not count.
        const auto other =
            One("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                "LIMIT 1");
        if (other) {
            throw StoreError(StoreError::Kind::Foreign,
                             where_ + " is another program's SQLite database (it has a table " +
                                 *other + " and no velmora history): give another file");
        }
    }

    // The argument is unused, because the lock covers the file whichever gateway asks. O_CLOEXEC
    // keeps programs started from this process from inheriting the descriptor, which would hold
    // the lock after the process ended. LOCK_NB makes a second process fail at once instead of
    // waiting.
    void Claim(const std::string&) override {
        // An advisory lock on the file itself, beside SQLite's own (fcntl) locks: held while
        // this store lives, and released by the system when the process ends in any way.
        lock_fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (lock_fd_ < 0) {
            throw StoreError(StoreError::Kind::Unavailable,
                             "cannot open " + where_ + ": " + std::strerror(errno));
        }
        if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
            close(lock_fd_);
            lock_fd_ = -1;
            throw StoreError(StoreError::Kind::InUse,
                             where_ +
                                 " is in use by another velmora serve: stop it, or give "
                                 "this one --history OTHER_FILE or --no-history");
        }
    }

    // Cuts off the extra row that OrderAndLimit asked for. With a limit of 2 and 3 rows read, the
    // third goes and `next` points at the second, after which the next page starts. With 2 rows or
    // fewer `next` stays unset: this was the last page. The limit must be at least 1, as the
    // cursor is made from a row that remains.
    template <class Row, class TimeOf>
    static void Trim(Page<Row>& page, const Filter& filter, TimeOf time_of) {
        if (page.rows.size() <= filter.limit) return;
        page.rows.resize(filter.limit);
        const Row& last = page.rows.back();
        page.next = Cursor{time_of(last), last.gateway, last.id};
    }

    // Prepares a text on its first use and keeps it until the store closes, so it suits texts from
    // a small set, not those built from a filter. The statement may still hold the state of its
    // last use: Reset it before binding.
    Prepared& Statement(const std::string& text) {
        auto found = statements_.find(text);
        if (found == statements_.end()) {
            found = statements_.emplace(text, std::make_unique<Prepared>(db_, text, where_)).first;
        }
        return *found->second;
    }

    // The result is ignored on purpose: after some errors, such as a full disk, SQLite may have
    // rolled back already, and this then fails. Exec would throw here and replace the error being
    // reported.
    void Rollback() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

    // Session
    void Exec(const std::string& text, const std::vector<sql::Value>& values = {}) override {
        std::string adapted = text;
        if (const std::size_t mark = adapted.find(kKeyedMark); mark != std::string::npos) {
            adapted.replace(mark, std::string(kKeyedMark).size(), "WITHOUT ROWID");
        }
        Prepared statement(db_, adapted, where_);
        statement.Bind(values);
        while (statement.Step()) {
        }
    }
    std::vector<std::string> Column(const std::string& text,
                                    const std::vector<sql::Value>& values = {}) override {
        Prepared statement(db_, text, where_);
        statement.Bind(values);
        std::vector<std::string> column;
        while (statement.Step())
            column.push_back(statement.Text(0));
        return column;
    }
    std::optional<std::string> One(const std::string& text,
                                   const std::vector<sql::Value>& values = {}) override {
        Prepared statement(db_, text, where_);
        statement.Bind(values);
        // A NULL counts as no value, so a caller cannot tell it from a missing row.
        if (!statement.Step() || statement.IsNull(0)) return std::nullopt;
        return statement.Text(0);
    }
    bool TableExists(const std::string& table) override {
        return One("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {table})
            .has_value();
    }
    // Takes the write lock before the migration reads anything, so a second process waits for up
    // to kBusyTimeoutMs and then fails as Unavailable.
    void BeginMigration() override { Exec("BEGIN IMMEDIATE"); }
    std::string Where() const override { return where_; }

    std::string path_;
    std::string where_;
    sqlite3* db_ = nullptr;
    // -1 while Claim has not taken the lock.
    int lock_fd_ = -1;
    // Must be cleared before db_ is closed; left to the member's own destruction, the statements
    // would be finalized too late.
    std::unordered_map<std::string, std::unique_ptr<Prepared>> statements_;
};

}  // namespace

// Throws StoreError when the file cannot be opened or belongs to another program; a store that is
// returned is open and checked.
std::unique_ptr<Store> OpenSqliteStore(const Target& target, const OpenOptions& options) {
    return std::make_unique<SqliteStore>(target, options);
}

}  // namespace velmora::gateway::history
