// The history's schema, the same for SQLite and PostgreSQL, as numbered migrations. A
// migration is never changed once released: a change to the schema is a new one at the end.
#pragma once

#include <string>
#include <vector>

namespace velmora::gateway::history {

struct Migration {
    int version;
    std::vector<std::string> statements;
};

const std::vector<Migration>& Migrations();
constexpr const char* kKeyedMark = "/*keyed*/";

// The tables of the history, for the foreign-database check.
const std::vector<std::string>& HistoryTables();

// Stored in history_schema.application: the mark of a velmora history.
constexpr const char* kApplication = "velmora-history";

}  // namespace velmora::gateway::history
