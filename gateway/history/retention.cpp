/*
 * Applies each table's age and row bounds in turn, turning both into time cutoffs, until nothing
 * is left to try or the chunk is used up.
 */
#include "gateway/history/retention.h"

#include <utility>
#include <vector>

namespace velmora::gateway::history {

std::int64_t RetainTables(Session& session, const std::string& gateway, const Retention& retention,
                          std::int64_t now_ms, std::int64_t chunk,
                          const std::function<std::int64_t(const sql::Statement&)>& remove) {
    std::int64_t removed = 0;
    const std::pair<const char*, TableRetention> tables[] = {
        {"history_reads", retention.reads},
        {"history_visits", retention.visits},
        {"history_reader_events", retention.events},
        {"history_business_events", retention.business}};
    for (const auto& [table, policy] : tables) {
        std::vector<std::pair<std::int64_t, bool>> cutoffs;  // (before, by rows)
        // A bound of 0 adds no cutoff, so it removes nothing.
        if (policy.max_age_ms > 0) cutoffs.emplace_back(now_ms - policy.max_age_ms, false);
        if (policy.max_rows > 0) {
            const sql::Statement nth = sql::NthNewest(table, gateway, policy.max_rows);
            if (const auto time = session.One(nth.text, nth.values)) {
                // The cutoff is exclusive; one more millisecond puts that row's own time below it,
                // 5000 giving 5001.
                cutoffs.emplace_back(std::stoll(*time) + 1, true);
            }
        }
        for (const auto& [cutoff, by_rows] : cutoffs) {
            if (removed >= chunk) break;
            // All tables share one chunk: if 300 of 500 are gone, this statement may take 200.
            removed += remove(sql::RetainBefore(table, gateway, cutoff, by_rows, chunk - removed));
        }
        if (removed >= chunk) break;
    }
    return removed;
}

}  // namespace velmora::gateway::history
