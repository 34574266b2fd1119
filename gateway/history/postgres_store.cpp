// The history in PostgreSQL, for a site: many gateways write one database, each row marked
// with its gateway's id. Rows go in many to a statement, so a batch costs a few round trips.
#include "gateway/history/postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "gateway/history/migrate.h"
#include "gateway/history/retention.h"
#include "gateway/history/row_of.h"
#include "gateway/history/schema.h"

namespace velmora::gateway::history {
namespace {

// The PostgreSQL protocol counts a statement's parameters in 16 bits, at most 65535. A business
// event has 16 values, so 1000 rows make 16000; check that product before raising this or adding
// columns.
constexpr std::size_t kRowsPerStatement = 1000;
// Used alone as the migration lock and as the first of two int keys for a gateway's claim, so it
// must fit a 32-bit int. PostgreSQL keeps one-key and two-key locks apart, so a held claim does
// not block a migration.
constexpr long long kLockSpace = 0x766d6873;  // advisory locks of the history
constexpr const char* kUniqueViolation = "23505";

// Only the first line counts, without a carriage return left by a Windows editor. An empty file
// gives an empty password, which Connect then leaves out.
std::string ReadPasswordFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw StoreError(StoreError::Kind::Failed, "password_file " + path +
                                                       ": cannot read it (does it exist, may this "
                                                       "user read it?)");
    }
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// What a failed statement's SQLSTATE means to the writer.
StoreError::Kind KindOf(const char* state) {
    const std::string code = state != nullptr ? state : "";
    // The "08" test matches the whole class by its prefix, so 08006 counts as well. An empty code
    // means the server sent no SQLSTATE, as when libpq itself finds the connection gone.
    if (code.rfind("08", 0) == 0 || code == "57P01" || code == "57P02" || code == "57P03" ||
        code.empty()) {
        return StoreError::Kind::Unavailable;
    }
    if (code == "53100" || code == "53200") return StoreError::Kind::Full;
    return StoreError::Kind::Failed;
}

// Owns one PGresult and clears it once, hence no copies. All values arrive as text, because the
// statements here ask for text results.
class Result {
  public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int Rows() const { return PQntuples(result_); }
    bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    // A NULL reads as an empty string here, and Int would throw on it, so ask IsNull first where
    // the column may be NULL.
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(result_, row, column),
                           static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    std::int64_t Int(int row, int column) const {
        return std::stoll(PQgetvalue(result_, row, column));
    }
    // libpq gives an empty string for a command that has no row count; that becomes 0.
    std::int64_t Affected() const {
        const char* text = PQcmdTuples(result_);
        return *text == '\0' ? 0 : std::stoll(text);
    }

  private:
    PGresult* result_;
};

// One row of a Result, as the row readers (row_of.h) take their columns.
struct ResultRow {
    // Borrowed: the Result must outlive this row, as it does in the page loops below.
    const Result& result;
    int row;
    bool IsNull(int column) const { return result.IsNull(row, column); }
    std::string Text(int column) const { return result.Text(row, column); }
    std::int64_t Int(int column) const { return result.Int(row, column); }
};

// `?` to `$1`, `$2`, ... (the statements hold no `?` inside a literal).
std::string Numbered(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 64);
    int n = 0;
    for (const char c : text) {
        if (c == '?') {
            out += '$';
            out += std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

// Store is the face for callers; Session is private and is handed only to the shared helpers,
// CheckAndMigrate and RetainTables. Everything runs on the one connection_, so a transaction begun
// by Write covers the statements of all its helpers.
class PostgresStore final : public Store, private Session {
  public:
    PostgresStore(const Target& target, const OpenOptions& options) : target_(target) {
        // Set before Connect, whose error message already uses it.
        where_ = "history " + target.url;
        if (!target.password_file.empty()) password_ = ReadPasswordFile(target.password_file);
        Connect();
        try {
            // A read-only open never migrates, even if migrate is set: an older or empty database
            // is refused instead.
            CheckAndMigrate(*this, options.migrate && !options.read_only);
        } catch (...) {
            // A refused database: no destructor runs for a constructor that throws.
            PQfinish(connection_);
            connection_ = nullptr;
            throw;
        }
    }

    ~PostgresStore() override { PQfinish(connection_); }

    std::string Engine() const override { return "PostgreSQL"; }

    // The whole batch is stored or none of it. An error at COMMIT can still leave the batch stored
    // if only the answer was lost, so a repeated batch has to be harmless; the COPY helpers below
    // see to that for visits and reads.
    void Write(const Batch& batch) override {
        Exec("BEGIN");
        try {
            CopyVisits(batch.visits);
            CopyReads(batch.reads);
            WriteRows(batch.events, sql::kEventColumnCount, sql::EventInsert,
                      [](const ReaderEvent& e, Values& out) {
                          out.Text(e.gateway).Int(e.id).Text(e.reader).Int(e.time_ms).Text(e.state);
                          out.Int(e.inventory ? 1 : 0).Text(e.error).Text(e.message).Text(e.type);
                          // An event without changes stores NULL rather than an empty string.
                          // Either way each row must add exactly ten values, in the order of the
                          // statement's columns.
                          if (e.changes.empty()) {
                              out.Null();
                          } else {
                              out.Text(e.changes);
                          }
                      });
            WriteRows(batch.business, sql::kBusinessColumnCount, sql::BusinessInsert,
                      [](const BusinessEvent& e, Values& out) {
                          out.Text(e.gateway).Int(e.id).Text(e.event_id).Text(e.type);
                          out.Text(e.reader).Int(e.antenna).Int(e.time_ms).Text(e.epc);
                          out.Text(e.uri).Text(e.digital_link).Text(e.zone).Text(e.from_zone);
                          out.Text(e.door).Text(e.direction).Text(e.side).Int(e.rssi);
                      });
            if (batch.longest_visit_ms > 0) {
                // The same value fills both marks of the statement. It is committed together with
                // the visits, so Visits never reads a longest duration from a batch that was
                // rolled back.
                Exec(sql::kLongestUpdate, {batch.longest_visit_ms, batch.longest_visit_ms});
            }
            Exec("COMMIT");
        } catch (...) {
            Rollback();
            throw;
        }
    }

    void Analyze() override {
        for (const char* table : {"history_visits", "history_reads", "history_reader_events",
                                  "history_business_events"}) {
            // VACUUM cannot run inside a transaction block, so each table gets its own PQexec, and
            // this must not be called between BEGIN and COMMIT. Check throws at the first table
            // that fails, leaving the later ones undone.
            Check(PQexec(connection_, (std::string("VACUUM (ANALYZE) ") + table).c_str()));
        }
    }

    Page<Visit> Visits(const Filter& filter) override {
        // The stored longest visit is read afresh for each query and goes into building the
        // statement; 0 stands in when there is none.
        const auto longest = One(sql::kLongestSelect);
        const sql::Statement statement = sql::Visits(filter, longest ? std::stoll(*longest) : 0);
        auto result = Run(statement.text, statement.values);
        Page<Visit> page;
        for (int row = 0; row < result->Rows(); ++row) {
            page.rows.push_back(VisitOf(ResultRow{*result, row}));
        }
        // The cursor's time must be the one the rows are paged by: the first sighting for visits,
        // the event's own time for the other kinds.
        Trim(page, filter, [](const Visit& v) { return v.first_seen_ms; });
        return page;
    }

    Page<Read> Reads(const Filter& filter) override {
        const sql::Statement statement = sql::Reads(filter);
        auto result = Run(statement.text, statement.values);
        Page<Read> page;
        for (int row = 0; row < result->Rows(); ++row) {
            page.rows.push_back(ReadOf(ResultRow{*result, row}));
        }
        Trim(page, filter, [](const Read& r) { return r.time_ms; });
        return page;
    }

    Page<ReaderEvent> ReaderEvents(const Filter& filter) override {
        const sql::Statement statement = sql::ReaderEvents(filter);
        auto result = Run(statement.text, statement.values);
        Page<ReaderEvent> page;
        for (int row = 0; row < result->Rows(); ++row) {
            page.rows.push_back(ReaderEventOf(ResultRow{*result, row}));
        }
        Trim(page, filter, [](const ReaderEvent& e) { return e.time_ms; });
        return page;
    }

    Page<BusinessEvent> BusinessEvents(const Filter& filter) override {
        const sql::Statement statement = sql::BusinessEvents(filter);
        auto result = Run(statement.text, statement.values);
        Page<BusinessEvent> page;
        for (int row = 0; row < result->Rows(); ++row) {
            page.rows.push_back(BusinessEventOf(ResultRow{*result, row}));
        }
        Trim(page, filter, [](const BusinessEvent& e) { return e.time_ms; });
        return page;
    }

    // An empty answer becomes 1, the first id of a gateway. Ids are per gateway, so two gateways
    // may both hold a row with id 1.
    NextIds Next(const std::string& gateway) override {
        NextIds ids;
        ids.visit = std::stoll(One(sql::kNextVisit, {gateway}).value_or("1"));
        ids.read = std::stoll(One(sql::kNextRead, {gateway}).value_or("1"));
        ids.event = std::stoll(One(sql::kNextEvent, {gateway}).value_or("1"));
        ids.business = std::stoll(One(sql::kNextBusiness, {gateway}).value_or("1"));
        return ids;
    }

    std::int64_t CloseOpenVisits(const std::string& gateway) override {
        return Run(sql::kCloseOpen, {gateway})->Affected();
    }

    std::int64_t Retain(const std::string& gateway, const Retention& retention, std::int64_t now_ms,
                        std::int64_t chunk) override {
        // RetainTables gets this store as a Session for its queries and the lambda for its
        // deletes, because Session::Exec does not return how many rows a statement touched.
        return RetainTables(*this, gateway, retention, now_ms, chunk,
                            [this](const sql::Statement& remove) {
                                return Run(remove.text, remove.values)->Affected();
                            });
    }

    Counts Count() override {
        Counts counts;
        counts.visits = std::stoll(One("SELECT COUNT(*) FROM history_visits").value_or("0"));
        counts.reads = std::stoll(One("SELECT COUNT(*) FROM history_reads").value_or("0"));
        counts.events = std::stoll(One("SELECT COUNT(*) FROM history_reader_events").value_or("0"));
        counts.business =
            std::stoll(One("SELECT COUNT(*) FROM history_business_events").value_or("0"));
        return counts;
    }

    std::int64_t SizeBytes() override {
        // Counts each table with its indexes and out-of-line storage. The backslash makes the
        // underscore literal in LIKE, and COALESCE gives 0 when no table matches. The staging
        // tables are temporary, live in another schema and are not counted.
        return std::stoll(
            One("SELECT COALESCE(SUM(pg_total_relation_size(c.oid)), 0) FROM pg_class c JOIN "
                "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
                "AND c.relkind = 'r' AND c.relname LIKE 'history\\_%'")
                .value_or("0"));
    }

    void Claim(const std::string& gateway) override {
        // Kept for Reconnect, which must take the claim again because the lock ends with its
        // session.
        claimed_ = gateway;
        TakeClaim();
    }

    void Reconnect() override {
        // A connection libpq still holds as good is kept, and with it the claim and the staging
        // tables.
        if (connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK) return;
        PQfinish(connection_);
        connection_ = nullptr;
        // Temporary tables end with their session, so the new one must create its own.
        staged_.clear();
        Connect();
        if (claimed_.empty()) return;
        try {
            TakeClaim();
        } catch (const StoreError& error) {
            // The session before the outage may live on in the server for a while: write
            // nothing until its claim is gone.
            PQfinish(connection_);
            connection_ = nullptr;
            throw StoreError(StoreError::Kind::Unavailable, std::string(error.what()) +
                                                                " (the session before the outage, "
                                                                "until the server ends it)");
        }
    }

  private:
    // The values of a multi-row statement, as text.
    class Values {
      public:
        Values& Text(const std::string& text) {
            texts_.push_back(text);
            nulls_.push_back(false);
            return *this;
        }
        Values& Int(std::int64_t value) { return Text(std::to_string(value)); }
        Values& Null() {
            texts_.emplace_back();
            nulls_.push_back(true);
            return *this;
        }
        void Clear() {
            texts_.clear();
            nulls_.clear();
        }
        // The pointers lead into texts_, so they hold only until the next Text, Null or Clear. A
        // null pointer is how libpq is told of SQL NULL; an empty string stays an empty string.
        std::vector<const char*> Pointers() const {
            std::vector<const char*> out;
            out.reserve(texts_.size());
            for (std::size_t i = 0; i < texts_.size(); ++i)
                out.push_back(nulls_[i] ? nullptr : texts_[i].c_str());
            return out;
        }

      private:
        std::vector<std::string> texts_;
        std::vector<bool> nulls_;
    };

    template <class Row, class Fill>
    void WriteRows(const std::vector<Row>& rows, std::size_t columns,
                   std::string (*statement)(std::size_t), Fill fill) {
        Values values;
        // 2500 rows go as statements of 1000, 1000 and 500. An empty list sends nothing.
        for (std::size_t start = 0; start < rows.size(); start += kRowsPerStatement) {
            const std::size_t count = std::min(kRowsPerStatement, rows.size() - start);
            values.Clear();
            for (std::size_t i = start; i < start + count; ++i)
                fill(rows[i], values);
            const std::string& text = StatementText(statement, count);
            const std::vector<const char*> pointers = values.Pointers();
            // libpq reads count * columns pointers, so fill must add exactly that many values per
            // row, with Null for a missing one.
            Check(PQexecParams(connection_, text.c_str(), static_cast<int>(count * columns),
                               nullptr, pointers.data(), nullptr, nullptr, 0));
        }
    }

    // Reads and visits go in by COPY (many times faster than INSERT) into staging tables of
    // this session, then into their tables: a read already there is left as it is, a visit
    // takes its new state. A batch written again after a commit whose answer was lost adds
    // nothing.
    class CopyLine {
      public:
        explicit CopyLine(std::string& out) : out_(out) {}
        CopyLine& Text(const std::string& text) {
            Tab();
            for (const char c : text) {
                // Tab, line end and backslash have a meaning in COPY's text format, so each is
                // written as an escape: a tab inside a text becomes a backslash and a 't'. A text
                // that reads \N gets its backslash doubled and so is not taken for NULL.
                if (c == '\\' || c == '\t' || c == '\n' || c == '\r') out_ += '\\';
                out_ += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c;
            }
            return *this;
        }
        CopyLine& Int(std::int64_t value) {
            Tab();
            out_ += std::to_string(value);
            return *this;
        }
        CopyLine& Null() {
            Tab();
            out_ += "\\N";
            return *this;
        }
        // The end of the object ends the line, so a CopyLine must live for exactly one row.
        ~CopyLine() { out_ += '\n'; }

      private:
        void Tab() {
            if (!first_) out_ += '\t';
            first_ = false;
        }
        std::string& out_;
        bool first_ = true;
    };

    template <class Row, class Fill>
    void Copy(const std::vector<Row>& rows, const char* table, const char* columns,
              const std::string& merge, Fill fill) {
        if (rows.empty()) return;
        const std::string staging = std::string(table) + "_incoming";
        if (staged_.insert(staging).second) {
            // LIKE without INCLUDING copies the columns but no unique index, so rows that are
            // already stored load without a conflict; the merge clause settles them in the INSERT
            // below. The rows go at commit, so the next batch finds the table empty.
            Exec("CREATE TEMP TABLE IF NOT EXISTS " + staging + " (LIKE " + table +
                 ") ON COMMIT DELETE ROWS");
        }
        CopyInto(rows, staging, columns, fill);
        Exec("INSERT INTO " + std::string(table) + " (" + columns + ") SELECT " + columns +
             " FROM " + staging + " " + merge);
    }

    template <class Row, class Fill>
    void CopyInto(const std::vector<Row>& rows, const std::string& table, const char* columns,
                  Fill fill) {
        // Called directly rather than through Run, because Check accepts only finished commands
        // and rows, not the state in which the server waits for COPY data.
        PGresult* start =
            PQexec(connection_, ("COPY " + table + " (" + columns + ") FROM STDIN").c_str());
        if (PQresultStatus(start) != PGRES_COPY_IN) {
            Check(start);  // throws with the server's reason
            throw StoreError(StoreError::Kind::Failed, where_ + ": COPY did not start");
        }
        PQclear(start);
        std::string chunk;
        chunk.reserve(1 << 20);
        auto send = [&] {
            if (PQputCopyData(connection_, chunk.data(), static_cast<int>(chunk.size())) != 1) {
                throw StoreError(StoreError::Kind::Unavailable,
                                 where_ + ": " + PQerrorMessage(connection_));
            }
            chunk.clear();
        };
        for (const Row& row : rows) {
            // The temporary CopyLine ends with this statement, so its newline is in the chunk
            // before the size is tested and a chunk holds whole lines.
            fill(row, CopyLine(chunk));
            // Sending at 1047552 bytes leaves 1024 of the reserved megabyte for the line that
            // crosses the mark; a longer line only makes the string grow.
            if (chunk.size() >= (1 << 20) - 1024) send();
        }
        if (!chunk.empty()) send();
        if (PQputCopyEnd(connection_, nullptr) != 1) {
            throw StoreError(StoreError::Kind::Unavailable,
                             where_ + ": " + PQerrorMessage(connection_));
        }
        PGresult* result = PQgetResult(connection_);
        // libpq takes no new command until PQgetResult has returned null. Draining comes before
        // Check, which may throw, so that the connection can still run the rollback that follows.
        while (PGresult* rest = PQgetResult(connection_))
            PQclear(rest);
        Check(result);
    }

    // Reads are only ever added, so they go straight into their table; only a batch written
    // again (its commit's answer was lost) meets reads already there, and that one goes the
    // way of the staging table instead, which leaves the stored ones as they are.
    void CopyReads(const std::vector<Read>& reads) {
        if (reads.empty()) return;
        const auto fill = [](const Read& r, CopyLine&& line) {
            line.Text(r.gateway).Int(r.id).Int(r.visit).Text(r.reader).Int(r.antenna);
            line.Text(r.epc).Int(r.time_ms).Int(r.rssi);
        };
        // In PostgreSQL an error spoils the whole transaction. The savepoint lets a failed direct
        // COPY be undone alone, keeping the visits this batch has already written.
        Exec("SAVEPOINT reads_direct");
        try {
            CopyInto(reads, "history_reads", sql::kReadColumns, fill);
            Exec("RELEASE SAVEPOINT reads_direct");
            return;
        } catch (const StoreError&) {
            // Only a duplicate key leads to the staging table; any other error goes up and Write
            // rolls the batch back.
            if (last_state_ != kUniqueViolation) throw;
        }
        Exec("ROLLBACK TO SAVEPOINT reads_direct");
        Copy(reads, "history_reads", sql::kReadColumns, "ON CONFLICT (gateway, id) DO NOTHING",
             fill);
    }

    void CopyVisits(const std::vector<Visit>& visits) {
        Copy(visits, "history_visits", sql::kVisitColumns, sql::kVisitMerge,
             [](const Visit& v, CopyLine&& line) {
                 line.Text(v.gateway).Int(v.id).Text(v.reader).Int(v.antenna).Text(v.epc);
                 line.Int(v.first_seen_ms).Int(v.last_seen_ms).Int(v.reads).Int(v.peak_rssi);
                 line.Int(v.rssi_sum);
                 // An open visit stores NULL for both its end time and the way it ended, so the
                 // two columns are set or NULL together.
                 if (v.gone_ms) {
                     line.Int(*v.gone_ms).Text(v.ended);
                 } else {
                     line.Null().Null();
                 }
                 if (v.pure_uri.empty()) {
                     line.Null();
                 } else {
                     line.Text(v.pure_uri);
                 }
             });
    }

    const std::string& StatementText(std::string (*statement)(std::size_t), std::size_t rows) {
        // The key is the statement's builder and its row count, so the full 1000-row text is built
        // and numbered once and then reused. References into a std::map stay valid as it grows,
        // which lets this return one.
        auto& cached = texts_[{reinterpret_cast<void*>(statement), rows}];
        if (cached.empty()) cached = Numbered(statement(rows));
        return cached;
    }

    void Connect() {
        std::vector<const char*> keys = {"dbname", "connect_timeout", "fallback_application_name"};
        std::vector<const char*> values = {target_.url.c_str(), "5", "velmora"};
        // Left out when empty, so libpq can still take a password from the URL, its environment or
        // its password file. When given, it comes after dbname and overrides one in the URL.
        if (!password_.empty()) {
            keys.push_back("password");
            values.push_back(password_.c_str());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        // The final 1 lets libpq expand dbname as a full connection URL. Keywords after it win, so
        // the timeout is five seconds whatever the URL says.
        connection_ = PQconnectdbParams(keys.data(), values.data(), 1);
        if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
            std::string message =
                connection_ != nullptr ? PQerrorMessage(connection_) : "out of memory";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                message.pop_back();
            std::replace(message.begin(), message.end(), '\n', ' ');
            throw StoreError(StoreError::Kind::Unavailable,
                             "cannot connect to " + where_ + ": " + message);
        }
        // By default libpq prints notices to stderr, such as the one for CREATE TABLE IF NOT
        // EXISTS on a table that is there.
        PQsetNoticeProcessor(
            connection_, [](void*, const char*) {}, nullptr);
    }

    void TakeClaim() {
        // The try form answers at once instead of waiting for the other holder. The lock belongs
        // to the session, not to a transaction, so it outlasts every COMMIT until the connection
        // closes.
        const auto taken =
            One("SELECT pg_try_advisory_lock(" + std::to_string(kLockSpace) + "::int, hashtext(?))",
                {claimed_});
        if (taken != "t") {
            throw StoreError(StoreError::Kind::InUse,
                             where_ + " has another velmora serve writing as gateway '" + claimed_ +
                                 "': give each gateway its own id (gateway_id in "
                                 "[history])");
        }
    }

    // Takes over the PGresult in every case: a good one moves into the returned Result, a failed
    // one is cleared before the throw. A null result counts as a failure, since libpq reports it
    // as a fatal error.
    std::unique_ptr<Result> Check(PGresult* result) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            return std::make_unique<Result>(result);
        }
        const char* state =
            result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        // Copied, and its kind worked out, before PQclear, because state points into the result.
        last_state_ = state != nullptr ? state : "";
        StoreError::Kind kind = KindOf(state);
        // A lost connection outranks the SQLSTATE: whatever the statement failed of, it can only
        // be tried again after Reconnect.
        if (PQstatus(connection_) != CONNECTION_OK) kind = StoreError::Kind::Unavailable;
        std::string message = PQerrorMessage(connection_);
        PQclear(result);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        std::replace(message.begin(), message.end(), '\n', ' ');
        throw StoreError(kind, where_ + ": " + message);
    }

    // Runs one statement with every value sent as text, leaving the types to the server.
    // PQexecParams takes a single command per call, so a text with several statements would fail.
    std::unique_ptr<Result> Run(const std::string& text, const std::vector<sql::Value>& values) {
        if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
            throw StoreError(StoreError::Kind::Unavailable, where_ + ": not connected");
        }
        std::vector<std::string> texts;
        texts.reserve(values.size());
        for (const sql::Value& value : values) {
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                texts.push_back(std::to_string(*number));
            } else {
                texts.push_back(std::get<std::string>(value));
            }
        }
        std::vector<const char*> pointers;
        pointers.reserve(texts.size());
        for (const std::string& text_value : texts)
            pointers.push_back(text_value.c_str());
        const std::string numbered = Numbered(text);
        return Check(PQexecParams(connection_, numbered.c_str(), static_cast<int>(pointers.size()),
                                  nullptr, pointers.data(), nullptr, nullptr, 0));
    }

    template <class Row, class TimeOf>
    static void Trim(Page<Row>& page, const Filter& filter, TimeOf time_of) {
        // The cursor is set only if more rows came than the page may hold. With a limit of 100 and
        // 101 rows, the last is dropped and next names the 100th; with 100 rows or fewer there is
        // no next page. The limit must be at least 1 for a last row to exist.
        if (page.rows.size() <= filter.limit) return;
        page.rows.resize(filter.limit);
        const Row& last = page.rows.back();
        page.next = Cursor{time_of(last), last.gateway, last.id};
    }

    void Rollback() {
        // Skipped on a dead connection, where the server drops the open transaction by itself. The
        // result is not checked, so the error Write is handling stays the one that is reported.
        if (connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK) {
            PQclear(PQexec(connection_, "ROLLBACK"));
        }
    }

    // Session
    void Exec(const std::string& text, const std::vector<sql::Value>& values = {}) override {
        // Shared statements carry a mark where text must compare byte by byte; here its first
        // occurrence becomes PostgreSQL's "C" collation. One and Column do not do this, so a
        // marked statement must go through Exec.
        if (const std::size_t mark = text.find(kBytewiseMark); mark != std::string::npos) {
            std::string adapted = text;
            adapted.replace(mark, std::string(kBytewiseMark).size(), "COLLATE \"C\"");
            Run(adapted, values);
            return;
        }
        Run(text, values);
    }
    std::vector<std::string> Column(const std::string& text,
                                    const std::vector<sql::Value>& values = {}) override {
        auto result = Run(text, values);
        std::vector<std::string> column;
        column.reserve(static_cast<std::size_t>(result->Rows()));
        for (int row = 0; row < result->Rows(); ++row)
            column.push_back(result->Text(row, 0));
        return column;
    }
    std::optional<std::string> One(const std::string& text,
                                   const std::vector<sql::Value>& values = {}) override {
        auto result = Run(text, values);
        // No row and a NULL value look the same to the caller, which is what the value_or defaults
        // above rely on.
        if (result->Rows() == 0 || result->IsNull(0, 0)) return std::nullopt;
        return result->Text(0, 0);
    }
    bool TableExists(const std::string& table) override {
        return One("SELECT 1 FROM information_schema.tables WHERE table_schema = "
                   "current_schema() AND table_name = ?",
                   {table})
            .has_value();
    }
    void BeginMigration() override {
        Exec("BEGIN");
        // A second process waits here until the first commits or rolls back, which releases the
        // lock. Its next queries then see the finished schema, so CheckAndMigrate has to read the
        // version again after this call.
        Exec("SELECT pg_advisory_xact_lock(" + std::to_string(kLockSpace) + ")");
    }
    std::string Where() const override { return where_; }

    Target target_;
    std::string where_;
    // Read from its file once, in the constructor; Reconnect uses this copy, so a changed file
    // takes effect only when the store is opened anew.
    std::string password_;
    std::string claimed_;
    std::set<std::string> staged_;  // the session's staging tables made so far
    std::string last_state_;        // the SQLSTATE of the last statement that failed
    PGconn* connection_ = nullptr;
    std::map<std::pair<void*, std::size_t>, std::string> texts_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const Target& target, const OpenOptions& options) {
    return std::make_unique<PostgresStore>(target, options);
}

}  // namespace velmora::gateway::history
