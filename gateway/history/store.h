// The database behind the history: one interface, two engines (SQLite for one gateway,
// PostgreSQL for a site), one schema. A Store is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "gateway/history/rows.h"
#include "gateway/history/target.h"

namespace velmora::gateway::history {

class StoreError : public std::runtime_error {
  public:
    enum class Kind {
        Unavailable,  // cannot reach the database now (stopped, network, locked): try again
        Full,         // the disk or the database's size limit is full: try again after space
        Foreign,      // the file or database is not a velmora history
        Newer,        // written by a newer velmora: its schema is unknown here
        InUse,        // another gateway with the same id writes it
        Failed,       // anything else (the statement failed)
    };
    StoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }
    bool Retryable() const {
        return kind_ == Kind::Unavailable || kind_ == Kind::Full || kind_ == Kind::Failed;
    }

  private:
    Kind kind_;
};

class Store {
  public:
    virtual ~Store() = default;

    // The engine's name, for messages: "SQLite", "PostgreSQL".
    virtual std::string Engine() const = 0;

    // One transaction: all or nothing. Throws StoreError.
    virtual void Write(const Batch& batch) = 0;

    // Newest first (visits by first read, the others by time), at most filter.limit rows.
    virtual Page<Visit> Visits(const Filter& filter) = 0;
    virtual Page<Read> Reads(const Filter& filter) = 0;
    virtual Page<ReaderEvent> ReaderEvents(const Filter& filter) = 0;
    virtual Page<BusinessEvent> BusinessEvents(const Filter& filter) = 0;

    // The next free ids of the gateway's rows.
    virtual NextIds Next(const std::string& gateway) = 0;
    // Closes the gateway's visits left open by a gateway that ended without closing them:
    // gone at the last read, ended "restart". Returns how many.
    virtual std::int64_t CloseOpenVisits(const std::string& gateway) = 0;
    // Removes up to `chunk` rows of the gateway past the retention; returns how many (call
    // again while it returns `chunk`).
    virtual std::int64_t Retain(const std::string& gateway, const Retention& retention,
                                std::int64_t now_ms, std::int64_t chunk) = 0;
    virtual Counts Count() = 0;
    // Bytes the database takes on disk (SQLite: the file and its WAL; PostgreSQL: the tables
    // and their indexes).
    virtual std::int64_t SizeBytes() = 0;

    // Makes this store the one writer of the gateway's rows: a second gateway with the same id
    // on the same database would number its rows over the first one's. Throws InUse.
    virtual void Claim(const std::string& gateway) = 0;

    // Refreshes the planner's statistics and the visibility of the rows written, as
    // PostgreSQL's autovacuum does on a running site: after a bulk load, before queries.
    virtual void Analyze() = 0;

    // Tries the connection again after Unavailable (PostgreSQL); SQLite has nothing to do.
    virtual void Reconnect() {}
};

struct OpenOptions {
    bool migrate = true;  // create or upgrade the schema (false: refuse a database without one)
    bool read_only = false;
    // SQLite: the most pages the file may grow to (0: no bound), the database's own size
    // limit; past it a write fails with Kind::Full, as on a full disk.
    std::int64_t sqlite_max_pages = 0;
};

// The schema version this build writes.
constexpr int kSchemaVersion = 4;

}  // namespace velmora::gateway::history
