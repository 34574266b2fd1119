/*
 * Builds the SQL text and the bound values for the history's queries, inserts and retention
 * deletes, without touching a database itself. A query starts from a SELECT ending in WHERE 1 = 1,
 * so that each filter field in use can append its own AND. Text and values grow side by side: a
 * value must be appended in the order of its `?`, since the stores bind by position. The shared
 * helpers add the tag conditions, the page cursor and the order. The inserts return text alone,
 * sized for a number of rows that the caller then binds.
 */
#include "gateway/history/sql.h"

#include "gateway/history/identity.h"

namespace velmora::gateway::history::sql {
namespace {

// How a table's rows are found by a pure identity prefix: the visits by their own column; a
// read by its EPC, one that a visit of that identity holds (the identity is the EPC's alone, so
// any of its visits tells it); the business events by theirs (BusinessEvents).
enum class Identity { Column, ThroughVisits, Elsewhere };

// The common conditions of a query: the tag, the reader, the gateway, the antenna.
void TagConditions(const Filter& filter, Statement& statement, Identity identity) {
    // An empty string means that the field does not filter, here and for the other text fields.
    if (!filter.epc.empty()) {
        statement.text += " AND epc = ?";
        statement.values.emplace_back(filter.epc);
    }
    if (!filter.epc_prefix.empty()) {
        // Upper-case hex sorts below 'G': [prefix, prefix + "G") holds every EPC it starts.
        statement.text += " AND epc >= ? AND epc < ?";
        statement.values.emplace_back(filter.epc_prefix);
        statement.values.emplace_back(filter.epc_prefix + "G");
    }
    // A NULL pure_uri fails both comparisons, so visits without an identity drop out. Through
    // visits, a read is found only while some stored visit holds its EPC with that identity.
    // Business events skip this step and test their own uri column instead.
    if (!filter.pure_uri_prefix.empty() && identity != Identity::Elsewhere) {
        statement.text += identity == Identity::Column
                              ? " AND pure_uri >= ? AND pure_uri < ?"
                              : " AND epc IN (SELECT epc FROM history_visits WHERE pure_uri "
                                ">= ? AND pure_uri < ?)";
        statement.values.emplace_back(filter.pure_uri_prefix);
        statement.values.emplace_back(PrefixEnd(filter.pure_uri_prefix));
    }
    if (!filter.reader.empty()) {
        statement.text += " AND reader = ?";
        statement.values.emplace_back(filter.reader);
    }
    if (!filter.gateway.empty()) {
        statement.text += " AND gateway = ?";
        statement.values.emplace_back(filter.gateway);
    }
    // Tested for presence, not for zero: antenna 0, when given, is a condition like another
    // number.
    if (filter.antenna) {
        statement.text += " AND antenna = ?";
        statement.values.emplace_back(static_cast<std::int64_t>(*filter.antenna));
    }
}

// Continues a page after its last row. The row comparison is the exact rule: after (1000, "a", 7),
// the row (1000, "a", 6) follows, while (1000, "a", 7) itself does not come again. The plain `<=`
// on the time is implied by it, and gives the engine a simple bound for the time index. That is
// why the time is bound twice.
void CursorCondition(const Filter& filter, const char* column, Statement& statement) {
    if (!filter.after) return;
    const Cursor& after = *filter.after;
    statement.text +=
        std::string(" AND ") + column + " <= ? AND (" + column + ", gateway, id) < (?, ?, ?)";
    statement.values.emplace_back(after.time_ms);
    statement.values.emplace_back(after.time_ms);
    statement.values.emplace_back(after.gateway);
    statement.values.emplace_back(after.id);
}

// All three keys descend, as the cursor's `<` needs, and gateway and id settle the order of rows
// with equal times. One row more than the limit is asked for: with a limit of 50, a 51st row shows
// that another page exists.
void OrderAndLimit(const Filter& filter, const char* column, Statement& statement) {
    statement.text += std::string(" ORDER BY ") + column + " DESC, gateway DESC, id DESC LIMIT ?";
    statement.values.emplace_back(static_cast<std::int64_t>(filter.limit + 1));
}

// For 2 rows of 3 columns this gives "(?, ?, ?), (?, ?, ?)". With 0 rows it is empty, which leaves
// an INSERT without values, so callers need at least one row.
std::string Placeholders(std::size_t rows, std::size_t columns) {
    std::string one = "(";
    for (std::size_t c = 0; c < columns; ++c)
        one += c == 0 ? "?" : ", ?";
    one += ")";
    std::string out;
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) out += ", ";
        out += one;
    }
    return out;
}

}  // namespace

Statement Visits(const Filter& filter, std::int64_t longest_ms) {
    Statement statement{std::string("SELECT ") + kVisitColumns + " FROM history_visits WHERE 1 = 1",
                        {}};
    TagConditions(filter, statement, Identity::Column);
    // The range is half-open: a visit that begins exactly at `until` belongs to the next range.
    if (filter.until_ms) {
        statement.text += " AND first_seen_ms < ?";
        statement.values.emplace_back(*filter.until_ms);
    }
    if (filter.since_ms) {
        // A visit still present lasts until now. Its first read is at most the longest visit
        // stored before `since`, which keeps the search on the time index.
        statement.text += " AND (last_seen_ms >= ? OR gone_ms IS NULL) AND first_seen_ms >= ?";
        // With since = 10000 and a longest visit of 3000, the search starts at first_seen_ms 7000:
        // a visit last read at 10000 or later, and no longer than 3000, cannot have begun before
        // that.
        statement.values.emplace_back(*filter.since_ms);
        statement.values.emplace_back(*filter.since_ms - longest_ms);
    }
    if (filter.presence == Presence::Present) statement.text += " AND gone_ms IS NULL";
    if (filter.presence == Presence::Gone) statement.text += " AND gone_ms IS NOT NULL";
    CursorCondition(filter, "first_seen_ms", statement);
    OrderAndLimit(filter, "first_seen_ms", statement);
    return statement;
}

namespace {
// The part that reads and reader events share. `tags` tells whether the table has the epc and
// antenna columns that TagConditions may name; history_reader_events has neither, so for it only
// reader and gateway apply and the filter's other tag fields are ignored. `columns` and `table` go
// into the text as they are, and come from constants in this namespace.
Statement TimedRows(const Filter& filter, const char* columns, const char* table, bool tags) {
    Statement statement{std::string("SELECT ") + columns + " FROM " + table + " WHERE 1 = 1", {}};
    if (tags) {
        TagConditions(filter, statement, Identity::ThroughVisits);
    } else {
        if (!filter.reader.empty()) {
            statement.text += " AND reader = ?";
            statement.values.emplace_back(filter.reader);
        }
        if (!filter.gateway.empty()) {
            statement.text += " AND gateway = ?";
            statement.values.emplace_back(filter.gateway);
        }
    }
    if (filter.since_ms) {
        statement.text += " AND time_ms >= ?";
        statement.values.emplace_back(*filter.since_ms);
    }
    if (filter.until_ms) {
        statement.text += " AND time_ms < ?";
        statement.values.emplace_back(*filter.until_ms);
    }
    CursorCondition(filter, "time_ms", statement);
    OrderAndLimit(filter, "time_ms", statement);
    return statement;
}
}  // namespace

Statement Reads(const Filter& filter) {
    return TimedRows(filter, kReadColumns, "history_reads", true);
}

Statement ReaderEvents(const Filter& filter) {
    return TimedRows(filter, kEventColumns, "history_reader_events", false);
}

Statement BusinessEvents(const Filter& filter) {
    Statement statement{
        std::string("SELECT ") + kBusinessColumns + " FROM history_business_events WHERE 1 = 1",
        {}};
    TagConditions(filter, statement, Identity::Elsewhere);
    // No types means every type; the test also avoids an empty `IN ()`, which PostgreSQL rejects.
    if (!filter.types.empty()) {
        statement.text += " AND type IN (";
        for (std::size_t i = 0; i < filter.types.size(); ++i) {
            statement.text += i == 0 ? "?" : ", ?";
            statement.values.emplace_back(filter.types[i]);
        }
        statement.text += ")";
    }
    // A move matches by the zone it enters or the zone it leaves. Each `?` takes its own value, so
    // the zone is bound twice.
    if (!filter.zone.empty()) {
        statement.text += " AND (zone = ? OR from_zone = ?)";
        statement.values.emplace_back(filter.zone);
        statement.values.emplace_back(filter.zone);
    }
    if (!filter.door.empty()) {
        statement.text += " AND door = ?";
        statement.values.emplace_back(filter.door);
    }
    if (!filter.direction.empty()) {
        statement.text += " AND direction = ?";
        statement.values.emplace_back(filter.direction);
    }
    if (!filter.pure_uri_prefix.empty()) {
        // By the characters themselves: a range or LIKE would follow the database's collation
        // (PostgreSQL's may sort ':' and '.' apart from their bytes; SQLite's LIKE ignores case).
        statement.text += " AND substr(uri, 1, ?) = ?";
        // The length is bound before the prefix, as in the text. For "urn:epc:id:sgtin:0614141."
        // the first 25 characters of the uri are compared with it.
        statement.values.emplace_back(static_cast<std::int64_t>(filter.pure_uri_prefix.size()));
        statement.values.emplace_back(filter.pure_uri_prefix);
    }
    if (filter.since_ms) {
        statement.text += " AND time_ms >= ?";
        statement.values.emplace_back(*filter.since_ms);
    }
    if (filter.until_ms) {
        statement.text += " AND time_ms < ?";
        statement.values.emplace_back(*filter.until_ms);
    }
    CursorCondition(filter, "time_ms", statement);
    OrderAndLimit(filter, "time_ms", statement);
    return statement;
}

// Values are bound in the order of kVisitColumns, and kVisitColumnCount must change with that
// list. On a conflict only the columns named in kVisitMerge change; first_seen_ms, the reader, the
// EPC and the pure identity stay as first stored.
std::string VisitUpsert(std::size_t rows) {
    return std::string("INSERT INTO history_visits (") + kVisitColumns + ") VALUES " +
           Placeholders(rows, kVisitColumnCount) + " " + kVisitMerge;
}

// The 8 is the number of columns in kReadColumns and must follow it. INSERT OR IGNORE is SQLite's
// own syntax, so this text does not run on PostgreSQL.
std::string ReadInsert(std::size_t rows) {
    return std::string("INSERT OR IGNORE INTO history_reads (") + kReadColumns + ") VALUES " +
           Placeholders(rows, 8);
}

std::string EventInsert(std::size_t rows) {
    return std::string("INSERT INTO history_reader_events (") + kEventColumns + ") VALUES " +
           Placeholders(rows, kEventColumnCount) + " ON CONFLICT (gateway, id) DO NOTHING";
}

// No conflict target is named, so the clause covers both the primary key (gateway, id) and the
// unique index on (gateway, event_id). Naming one would let a conflict on the other fail the
// statement.
std::string BusinessInsert(std::size_t rows) {
    return std::string("INSERT INTO history_business_events (") + kBusinessColumns + ") VALUES " +
           Placeholders(rows, kBusinessColumnCount) + " ON CONFLICT DO NOTHING";
}

std::string TimeColumn(const std::string& table) {
    return table == "history_visits" ? "last_seen_ms" : "time_ms";
}

// The inner SELECT exists because a plain DELETE takes no LIMIT in PostgreSQL or in a default
// SQLite build. The gateway is tested outside too, since an id is unique only within its gateway.
// The table's name is part of the text, as a name cannot be bound.
Statement RetainBefore(const std::string& table, const std::string& gateway, std::int64_t cutoff_ms,
                       bool by_rows, std::int64_t chunk) {
    const bool visits = table == "history_visits";
    // Visits: only those gone. By age: by their last read (their first read, which is
    // indexed, is never later); by rows: by their first read, as NthNewest counts them.
    const std::string old = !visits ? "time_ms < ?"
                            : by_rows
                                ? "first_seen_ms < ? AND gone_ms IS NOT NULL"
                                : "first_seen_ms < ? AND last_seen_ms < ? AND gone_ms IS NOT NULL";
    Statement statement{"DELETE FROM " + table + " WHERE gateway = ? AND id IN (SELECT id FROM " +
                            table + " WHERE gateway = ? AND " + old + " LIMIT ?)",
                        {gateway, gateway}};
    // The order follows the text: both gateways, the cutoff, the cutoff again for visits by age
    // (first and last read), then the chunk.
    statement.values.emplace_back(cutoff_ms);
    if (visits && !by_rows) statement.values.emplace_back(cutoff_ms);
    statement.values.emplace_back(chunk);
    return statement;
}

// OFFSET skips the `max_rows` newest rows. For times 50, 40, 30, 20, 10 and max_rows 3 the result
// is 20; with three rows or fewer there is no result.
Statement NthNewest(const std::string& table, const std::string& gateway, std::int64_t max_rows) {
    const std::string column = table == "history_visits" ? "first_seen_ms" : "time_ms";
    Statement statement{"SELECT " + column + " FROM " + table + " WHERE gateway = ? ORDER BY " +
                            column + " DESC LIMIT 1 OFFSET ?",
                        {gateway}};
    statement.values.emplace_back(max_rows);
    return statement;
}

}  // namespace velmora::gateway::history::sql
