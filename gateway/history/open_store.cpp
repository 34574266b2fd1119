/*
 * Sends a Postgres target to the PostgreSQL store and any other engine to SQLite; errors from
 * opening pass through unchanged.
 */
#include "gateway/history/open_store.h"

#include "gateway/history/postgres_store.h"
#include "gateway/history/sqlite_store.h"

namespace velmora::gateway::history {

std::unique_ptr<Store> OpenStore(const Target& target, const OpenOptions& options) {
    if (target.engine == Target::Engine::Postgres) return OpenPostgresStore(target, options);
    return OpenSqliteStore(target, options);
}

}  // namespace velmora::gateway::history
