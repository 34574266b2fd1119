// The history's schema, the same for SQLite and PostgreSQL, as numbered migrations. A
// migration is never changed once released: a change to the schema is a new one at the end.
#pragma once

#include <string>
#include <vector>

namespace velmora::gateway::history {

class Session;

// A migration's statements, then (where rows need what SQL cannot compute) a step that fills
// them, then statements that come best after it (an index built once over the filled rows).
struct Migration {
    int version;
    std::vector<std::string> statements;
    void (*fill)(Session& session) = nullptr;
    std::vector<std::string> then = {};
};

const std::vector<Migration>& Migrations();
constexpr const char* kKeyedMark = "/*keyed*/";
// A text column compared byte by byte, so that a range of it is a prefix search: PostgreSQL's
// COLLATE "C" (its default collation follows the database's locale); SQLite compares so
// anyway and keeps the mark as a comment.
constexpr const char* kBytewiseMark = "/*bytewise*/";

// The tables of the history, for the foreign-database check.
const std::vector<std::string>& HistoryTables();

// Stored in history_schema.application: the mark of a velmora history.
constexpr const char* kApplication = "velmora-history";

}  // namespace velmora::gateway::history
