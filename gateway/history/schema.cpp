#include "gateway/history/schema.h"

#include "gateway/history/identity.h"
#include "gateway/history/session.h"

namespace velmora::gateway::history {
namespace {

// The visits stored before the pure identity was kept get it from their EPC: each EPC is
// decoded once (a chunk at a time, in the order of the EPC index) into a table of this
// session, and one statement then fills every visit of those EPCs through the EPC index.
void FillPureUris(Session& session) {
    constexpr std::int64_t kChunk = 500;
    session.Exec("CREATE TEMP TABLE history_identity_fill (epc TEXT PRIMARY KEY, pure_uri TEXT)");
    std::string after;
    bool any = false;
    for (;;) {
        const std::vector<std::string> epcs = session.Column(
            "SELECT DISTINCT epc FROM history_visits WHERE epc > ? ORDER BY epc "
            "LIMIT ?",
            {after, kChunk});
        if (epcs.empty()) break;
        after = epcs.back();
        std::string insert;
        std::vector<sql::Value> values;
        for (const std::string& epc : epcs) {
            std::string uri = PureIdentityOf(epc);
            if (uri.empty()) continue;
            insert +=
                insert.empty() ? "INSERT INTO history_identity_fill VALUES (?, ?)" : ", (?, ?)";
            values.emplace_back(epc);
            values.emplace_back(std::move(uri));
        }
        if (values.empty()) continue;
        session.Exec(insert, values);
        any = true;
    }
    if (any) {
        session.Exec("ANALYZE history_identity_fill");  // the planner's row count of it
        session.Exec(
            "UPDATE history_visits SET pure_uri = (SELECT f.pure_uri FROM history_identity_fill f "
            "WHERE f.epc = history_visits.epc) WHERE epc IN (SELECT epc FROM "
            "history_identity_fill)");
    }
    session.Exec("DROP TABLE history_identity_fill");
}

}  // namespace

// A table marked /*keyed*/ is stored in the order of its primary key: SQLite keeps such a
// table WITHOUT ROWID (the SQLite store writes the clause in); for PostgreSQL it is a comment.
const std::vector<Migration>& Migrations() {
    // Each statement is one literal split over lines. The missing-comma check counts no joined
    // literal in a list of std::string (each is wrapped in its constructor), so it takes every
    // joined one for the rare case of a forgotten comma.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    static const std::vector<Migration> kMigrations = {
        {1,
         {
             "CREATE TABLE history_meta (gateway TEXT NOT NULL, name TEXT NOT NULL, "
             "value BIGINT NOT NULL, PRIMARY KEY (gateway, name))",
             // A visit: a tag at one reader and antenna from its first read to the gone.
             "CREATE TABLE history_visits (gateway TEXT NOT NULL, id BIGINT NOT NULL, "
             "reader TEXT NOT NULL, antenna INTEGER NOT NULL, epc TEXT NOT NULL, "
             "first_seen_ms BIGINT NOT NULL, last_seen_ms BIGINT NOT NULL, "
             "reads BIGINT NOT NULL, peak_rssi INTEGER NOT NULL, rssi_sum BIGINT NOT NULL, "
             "gone_ms BIGINT, ended TEXT, PRIMARY KEY (gateway, id)) /*keyed*/",
             "CREATE INDEX history_visits_epc ON history_visits (epc, first_seen_ms)",
             "CREATE INDEX history_visits_reader ON history_visits (reader, first_seen_ms)",
             "CREATE INDEX history_visits_first ON history_visits (first_seen_ms)",
             "CREATE INDEX history_visits_present ON history_visits (gateway, id) "
             "WHERE gone_ms IS NULL",
             "CREATE TABLE history_reads (gateway TEXT NOT NULL, id BIGINT NOT NULL, "
             "visit BIGINT NOT NULL, reader TEXT NOT NULL, antenna INTEGER NOT NULL, "
             "epc TEXT NOT NULL, time_ms BIGINT NOT NULL, rssi INTEGER NOT NULL, "
             "PRIMARY KEY (gateway, id)) /*keyed*/",
             "CREATE INDEX history_reads_time ON history_reads (time_ms)",
             "CREATE INDEX history_reads_epc ON history_reads (epc, time_ms)",
             "CREATE TABLE history_reader_events (gateway TEXT NOT NULL, id BIGINT NOT NULL, "
             "reader TEXT NOT NULL, time_ms BIGINT NOT NULL, state TEXT NOT NULL, "
             "inventory INTEGER NOT NULL, error TEXT NOT NULL, message TEXT NOT NULL, "
             "PRIMARY KEY (gateway, id)) /*keyed*/",
             "CREATE INDEX history_reader_events_time ON history_reader_events (time_ms)",
         }},
        {2,
         {
             // "The last visits of one tag" served from the index alone: every column of a
             // visit is in it, in the query's order, so neither engine visits the table's
             // pages (one per visit, scattered over the whole table) to answer it.
             "DROP INDEX history_visits_epc",
             "CREATE INDEX history_visits_epc_covering ON history_visits (epc, first_seen_ms, "
             "gateway, id, reader, antenna, last_seen_ms, reads, peak_rssi, rssi_sum, gone_ms, "
             "ended)",
         }},
        {3,
         {
             // A business event: the gateway's own row number (the pages' order), and the
             // event's id, which every output carries: one row per event, however often it
             // comes.
             "CREATE TABLE history_business_events (gateway TEXT NOT NULL, id BIGINT NOT NULL, "
             "event_id TEXT NOT NULL, type TEXT NOT NULL, reader TEXT NOT NULL, "
             "antenna INTEGER NOT NULL, time_ms BIGINT NOT NULL, epc TEXT NOT NULL, "
             "uri TEXT NOT NULL, digital_link TEXT NOT NULL, zone TEXT NOT NULL, "
             "from_zone TEXT NOT NULL, door TEXT NOT NULL, direction TEXT NOT NULL, "
             "side TEXT NOT NULL, rssi INTEGER NOT NULL, PRIMARY KEY (gateway, id)) /*keyed*/",
             "CREATE UNIQUE INDEX history_business_events_event ON history_business_events "
             "(gateway, event_id)",
             "CREATE INDEX history_business_events_time ON history_business_events (time_ms)",
             "CREATE INDEX history_business_events_epc ON history_business_events (epc, time_ms)",
         }},
        {4,
         {
             // The pure identity URI of the visit's EPC, searched by its prefix (all the
             // SGTINs of a company: urn:epc:id:sgtin:0614141.).
             std::string("ALTER TABLE history_visits ADD COLUMN pure_uri TEXT ") + kBytewiseMark,
             // A reader's event is a state change or (type 'settings') a change of its
             // settings, with what changed.
             "ALTER TABLE history_reader_events ADD COLUMN type TEXT NOT NULL DEFAULT 'state'",
             "ALTER TABLE history_reader_events ADD COLUMN changes TEXT",
         },
         FillPureUris,
         {
             "CREATE INDEX history_visits_pure_uri ON history_visits (pure_uri, first_seen_ms) "
             "WHERE pure_uri IS NOT NULL",
         }},
    };
    // NOLINTEND(bugprone-suspicious-missing-comma)
    return kMigrations;
}

const std::vector<std::string>& HistoryTables() {
    static const std::vector<std::string> kTables = {
        "history_schema", "history_meta",          "history_visits",
        "history_reads",  "history_reader_events", "history_business_events"};
    return kTables;
}

}  // namespace velmora::gateway::history
