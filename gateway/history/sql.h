// The statements both engines run, written once with `?` for each value (the PostgreSQL store
// numbers them $1, $2, ...). Every value from a request is bound, never spliced into the text.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "gateway/history/rows.h"

namespace velmora::gateway::history::sql {

using Value = std::variant<std::int64_t, std::string>;

struct Statement {
    std::string text;
    std::vector<Value> values;
};

constexpr const char* kVisitColumns =
    "gateway, id, reader, antenna, epc, first_seen_ms, last_seen_ms, reads, peak_rssi, "
    "rssi_sum, gone_ms, ended, pure_uri";
constexpr const char* kReadColumns = "gateway, id, visit, reader, antenna, epc, time_ms, rssi";
constexpr const char* kEventColumns =
    "gateway, id, reader, time_ms, state, inventory, error, message, type, changes";
constexpr std::size_t kVisitColumnCount = 13;
constexpr std::size_t kEventColumnCount = 10;
constexpr const char* kBusinessColumns =
    "gateway, id, event_id, type, reader, antenna, time_ms, epc, uri, digital_link, zone, "
    "from_zone, door, direction, side, rssi";
constexpr std::size_t kBusinessColumnCount = 16;

// Visits overlapping the filter's time range, newest first. `longest_ms`: the longest visit
// stored, which bounds how far before `since` an overlapping visit may have begun (so the
// time index can be used).
Statement Visits(const Filter& filter, std::int64_t longest_ms);
Statement Reads(const Filter& filter);
Statement ReaderEvents(const Filter& filter);
Statement BusinessEvents(const Filter& filter);

// Upserts: a visit written again replaces its earlier state; a read or event written again
// (a batch retried after a commit whose answer was lost) is ignored.
std::string VisitUpsert(std::size_t rows);
// What VisitUpsert does to a visit already there, after its VALUES (or SELECT).
constexpr const char* kVisitMerge =
    "ON CONFLICT (gateway, id) DO UPDATE SET last_seen_ms = excluded.last_seen_ms, "
    "reads = excluded.reads, peak_rssi = excluded.peak_rssi, rssi_sum = excluded.rssi_sum, "
    "gone_ms = excluded.gone_ms, ended = excluded.ended";
// SQLite's insert of many reads (PostgreSQL copies them): OR IGNORE, which skips a read
// written again as DO NOTHING does. A statement of many rows that may abort halfway (a NOT
// NULL check, under ON CONFLICT's default) makes SQLite copy every page it changes to a
// statement journal in a temporary file first, to undo that statement alone; that journal
// was most of the writer's time. Under OR IGNORE no check aborts, so there is none. (A read's
// columns are all bound from a Read, never NULL, so no row is skipped for a NULL.)
std::string ReadInsert(std::size_t rows);
std::string EventInsert(std::size_t rows);
// A business event already there, by its row or by its event id, is left as it is.
std::string BusinessInsert(std::size_t rows);
constexpr const char* kLongestUpdate =
    "UPDATE history_meta SET value = ? WHERE gateway = '' AND name = 'longest_visit_ms' AND "
    "value < ?";
constexpr const char* kLongestSelect =
    "SELECT value FROM history_meta WHERE gateway = '' AND name = 'longest_visit_ms'";
constexpr const char* kLongestSeed =
    "INSERT INTO history_meta (gateway, name, value) VALUES ('', 'longest_visit_ms', 0) "
    "ON CONFLICT (gateway, name) DO NOTHING";

constexpr const char* kNextVisit =
    "SELECT COALESCE(MAX(id), 0) + 1 FROM history_visits WHERE gateway = ?";
constexpr const char* kNextRead =
    "SELECT COALESCE(MAX(id), 0) + 1 FROM history_reads WHERE gateway = ?";
constexpr const char* kNextEvent =
    "SELECT COALESCE(MAX(id), 0) + 1 FROM history_reader_events WHERE gateway = ?";
constexpr const char* kNextBusiness =
    "SELECT COALESCE(MAX(id), 0) + 1 FROM history_business_events WHERE gateway = ?";
constexpr const char* kCloseOpen =
    "UPDATE history_visits SET gone_ms = last_seen_ms, ended = 'restart' WHERE gateway = ? AND "
    "gone_ms IS NULL";

// Retention: one chunk of the gateway's oldest rows past an age, or past a row count.
Statement RetainBefore(const std::string& table, const std::string& gateway, std::int64_t cutoff_ms,
                       bool by_rows, std::int64_t chunk);
// The time of the newest row past `max_rows` (none when there are fewer rows).
Statement NthNewest(const std::string& table, const std::string& gateway, std::int64_t max_rows);

// Where a page's next cursor goes: the sort key of a row.
std::string TimeColumn(const std::string& table);

}  // namespace velmora::gateway::history::sql
