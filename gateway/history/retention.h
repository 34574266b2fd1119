// Retention by age and by row count, per table, the same on every engine: a store hands over
// how it runs a removal and counts the rows it took.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gateway/history/migrate.h"
#include "gateway/history/store.h"

namespace velmora::gateway::history {

// Removes at most `chunk` rows of `gateway` that its retention lets go; the rows removed.
std::int64_t RetainTables(Session& session, const std::string& gateway, const Retention& retention,
                          std::int64_t now_ms, std::int64_t chunk,
                          const std::function<std::int64_t(const sql::Statement&)>& remove);

}  // namespace velmora::gateway::history
