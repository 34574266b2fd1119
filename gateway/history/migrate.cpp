/*
 * Brings a database to the schema this program writes, or refuses it with a StoreError. The
 * version is read twice: first outside a transaction, so that an up-to-date database costs only a
 * few queries, then again after BeginMigration, since another process may have changed it in
 * between. Everything from there to COMMIT is one transaction, so a failed migration leaves the
 * old version and its tables.
 */
#include "gateway/history/migrate.h"

#include <chrono>

#include "gateway/history/schema.h"
#include "gateway/history/store.h"

namespace velmora::gateway::history {
namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Refuse(const std::string& message, StoreError::Kind kind) {
    throw StoreError(kind, message);
}

}  // namespace

// The two lambdas run both before and inside the transaction, so both readings of the version obey
// the same rules.
void CheckAndMigrate(Session& session, bool migrate) {
    const std::string where = session.Where();
    auto version_of = [&]() -> int {
        if (!session.TableExists("history_schema")) {
            for (const std::string& table : HistoryTables()) {
                if (session.TableExists(table)) {
                    Refuse(where + " has a table " + table +
                               " but no history_schema: it is not a velmora history; give "
                               "another database",
                           StoreError::Kind::Foreign);
                }
            }
            // Version 0 means a database with none of our tables, which is what makes the loop
            // below run every migration.
            return 0;
        }
        const auto application =
            session.One("SELECT application FROM history_schema ORDER BY version LIMIT 1");
        if (application && *application != kApplication) {
            Refuse(where + " belongs to '" + *application + "', not to a velmora history",
                   StoreError::Kind::Foreign);
        }
        // MAX over an empty table gives NULL, so a history_schema just created below also counts
        // as version 0.
        const auto version = session.One("SELECT MAX(version) FROM history_schema");
        return version ? std::stoi(*version) : 0;
    };
    auto check_newer = [&](int version) {
        if (version > kSchemaVersion) {
            Refuse(where + " has schema version " + std::to_string(version) +
                       ", newer than this velmora's " + std::to_string(kSchemaVersion) +
                       ": upgrade velmora, or give another database",
                   StoreError::Kind::Newer);
        }
    };
    int version = version_of();
    check_newer(version);
    if (version == kSchemaVersion) return;
    if (!migrate) {
        Refuse(where + " has no velmora history yet (schema version " + std::to_string(version) +
                   " of " + std::to_string(kSchemaVersion) + "): start velmora serve on it first",
               StoreError::Kind::Foreign);
    }
    session.BeginMigration();
    try {
        // Again inside the transaction: another gateway may have migrated meanwhile.
        if (!session.TableExists("history_schema")) {
            session.Exec(
                "CREATE TABLE history_schema (version INTEGER PRIMARY KEY, application TEXT NOT "
                "NULL, applied_ms BIGINT NOT NULL)");
        }
        version = version_of();
        check_newer(version);
        for (const Migration& migration : Migrations()) {
            // A database at version 2 skips migrations 1 and 2 and starts with 3.
            if (migration.version <= version) continue;
            for (const std::string& statement : migration.statements)
                session.Exec(statement);
            if (migration.fill != nullptr) migration.fill(session);
            for (const std::string& statement : migration.then)
                session.Exec(statement);
            // One row per migration, in the same transaction as its statements, so MAX(version)
            // never names a step that did not finish.
            session.Exec(
                "INSERT INTO history_schema (version, application, applied_ms) VALUES (?, ?, ?)",
                {static_cast<std::int64_t>(migration.version), std::string(kApplication), NowMs()});
        }
        session.Exec(sql::kLongestSeed);
        session.Exec("COMMIT");
    } catch (...) {
        // A failing ROLLBACK is swallowed so that the throw below passes on the error that stopped
        // the migration.
        try {
            session.Exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

}  // namespace velmora::gateway::history
