// The stores: what is written comes back exactly, filtered, paged and retained, on SQLite
// and on PostgreSQL alike; a database that is not ours or is newer is refused in one line.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <fstream>
#include <set>

#include "engines.h"
#include "gateway/history/identity.h"
#include "gateway/history/rows.h"
#include "gateway/history/schema.h"
#include "gateway/history/sql.h"

namespace velmora::gateway::history::test {
namespace {

using ::testing::HasSubstr;

constexpr std::int64_t kHour = 3600000;
constexpr std::int64_t kBase = 1798880000000;  // 2027-01-02T08:53:20Z

Visit MakeVisit(const std::string& gateway, std::int64_t id, const std::string& reader, int antenna,
                const std::string& epc, std::int64_t first, std::int64_t last,
                std::optional<std::int64_t> gone) {
    Visit v;
    v.gateway = gateway;
    v.id = id;
    v.reader = reader;
    v.antenna = antenna;
    v.epc = epc;
    v.first_seen_ms = first;
    v.last_seen_ms = last;
    v.reads = 3;
    v.peak_rssi = -40;
    v.rssi_sum = -150;
    v.gone_ms = gone;
    if (gone) v.ended = "gone";
    v.pure_uri = PureIdentityOf(epc);  // as the writer keeps it
    return v;
}

class StoreTest : public ::testing::TestWithParam<Engine> {
  protected:
    Database db{GetParam()};
};

TEST_P(StoreTest, WhatIsWrittenComesBackExactly) {
    auto store = db.Open();
    Batch batch;
    batch.visits.push_back(
        MakeVisit("gw1", 1, "door", 2, "E200AA", kBase, kBase + 5000, std::nullopt));
    batch.visits.push_back(
        MakeVisit("gw1", 2, "door", 1, "E200BB", kBase + 10, kBase + 20, kBase + 3020));
    batch.reads.push_back(Read{"gw1", 1, 1, "door", 2, "E200AA", kBase, -41});
    batch.reads.push_back(Read{"gw1", 2, 1, "door", 2, "E200AA", kBase + 5000, -40});
    batch.events.push_back(ReaderEvent{"gw1", 1, "door", kBase - 5, "connected", true, "", ""});
    batch.events.push_back(ReaderEvent{"gw1", 2, "door", kBase + 7000, "lost", false, "link_closed",
                                       "the link, \"lost\""});
    batch.longest_visit_ms = 5000;
    store->Write(batch);

    const Page<Visit> visits = store->Visits({});
    ASSERT_EQ(visits.rows.size(), 2u);
    const Visit& open = visits.rows[1];  // newest first by first read
    EXPECT_EQ(visits.rows[0].id, 2);
    EXPECT_EQ(open.gateway, "gw1");
    EXPECT_EQ(open.reader, "door");
    EXPECT_EQ(open.antenna, 2);
    EXPECT_EQ(open.epc, "E200AA");
    EXPECT_EQ(open.first_seen_ms, kBase);
    EXPECT_EQ(open.last_seen_ms, kBase + 5000);
    EXPECT_EQ(open.reads, 3);
    EXPECT_EQ(open.peak_rssi, -40);
    EXPECT_EQ(open.rssi_sum, -150);
    EXPECT_FALSE(open.gone_ms);
    EXPECT_EQ(open.ended, "");
    EXPECT_EQ(visits.rows[0].gone_ms, kBase + 3020);
    EXPECT_EQ(visits.rows[0].ended, "gone");
    EXPECT_FALSE(visits.next);

    const Page<Read> reads = store->Reads({});
    ASSERT_EQ(reads.rows.size(), 2u);
    EXPECT_EQ(reads.rows[0].time_ms, kBase + 5000);
    EXPECT_EQ(reads.rows[0].rssi, -40);
    EXPECT_EQ(reads.rows[1].visit, 1);
    const Page<ReaderEvent> events = store->ReaderEvents({});
    ASSERT_EQ(events.rows.size(), 2u);
    EXPECT_EQ(events.rows[0].state, "lost");
    EXPECT_EQ(events.rows[0].error, "link_closed");
    EXPECT_EQ(events.rows[0].message, "the link, \"lost\"");
    EXPECT_TRUE(events.rows[1].inventory);

    const NextIds next = store->Next("gw1");
    EXPECT_EQ(next.visit, 3);
    EXPECT_EQ(next.read, 3);
    EXPECT_EQ(next.event, 3);
    EXPECT_EQ(store->Next("other").visit, 1);
}

// A batch written again (its commit's answer lost) changes nothing; a visit written again
// with more reads is the visit after them.
TEST_P(StoreTest, ABatchWrittenTwiceIsWrittenOnce) {
    auto store = db.Open();
    Batch batch;
    batch.visits.push_back(MakeVisit("gw1", 1, "door", 1, "E1", kBase, kBase + 10, std::nullopt));
    batch.reads.push_back(Read{"gw1", 1, 1, "door", 1, "E1", kBase, -50});
    batch.events.push_back(ReaderEvent{"gw1", 1, "door", kBase, "connected", true, "", ""});
    store->Write(batch);
    store->Write(batch);
    batch.visits[0].reads = 9;
    batch.visits[0].last_seen_ms = kBase + 900;
    batch.visits[0].gone_ms = kBase + 4000;
    batch.visits[0].ended = "gone";
    store->Write(batch);
    const Counts counts = store->Count();
    EXPECT_EQ(counts.visits, 1);
    EXPECT_EQ(counts.reads, 1);
    EXPECT_EQ(counts.events, 1);
    const Visit v = store->Visits({}).rows.at(0);
    EXPECT_EQ(v.reads, 9);
    EXPECT_EQ(v.last_seen_ms, kBase + 900);
    EXPECT_EQ(v.gone_ms, kBase + 4000);
}

// Reads go in many to a statement: a batch of several statements' worth, then one that
// overlaps it (reads written again, in the middle of a statement, and new ones after them):
// each read is kept once, exactly.
TEST_P(StoreTest, ManyReadsWrittenAgainAmongNewOnesAreEachKeptOnce) {
    auto store = db.Open();
    const auto read = [](std::int64_t id) {
        return Read{"gw1",
                    id,
                    1,
                    "door",
                    1 + static_cast<int>(id % 4),
                    "E1",
                    kBase + id,
                    -40 - static_cast<int>(id % 30)};
    };
    Batch first;
    for (std::int64_t id = 1; id <= 300; ++id)
        first.reads.push_back(read(id));
    store->Write(first);
    Batch again;
    for (std::int64_t id = 250; id <= 700; ++id)
        again.reads.push_back(read(id));
    store->Write(again);
    EXPECT_EQ(store->Count().reads, 700);
    Filter filter;
    filter.limit = 1000;
    const Page<Read> page = store->Reads(filter);
    ASSERT_EQ(page.rows.size(), 700U);
    for (const Read& r : page.rows) {
        const Read expected = read(r.id);
        EXPECT_EQ(r.time_ms, expected.time_ms);
        EXPECT_EQ(r.antenna, expected.antenna);
        EXPECT_EQ(r.rssi, expected.rssi);
    }
}

TEST_P(StoreTest, FiltersSelectTheRowsTheyName) {
    auto store = db.Open();
    Batch batch;
    // id: reader, antenna, epc, first, last, gone
    batch.visits = {
        MakeVisit("gw1", 1, "door", 1, "E2001111", kBase, kBase + 60000, kBase + 63000),
        MakeVisit("gw1", 2, "door", 2, "E2002222", kBase + kHour, kBase + kHour + 10, std::nullopt),
        MakeVisit("gw1", 3, "dock", 1, "E2001111", kBase + 2 * kHour, kBase + 3 * kHour,
                  kBase + 3 * kHour + 3000),
        MakeVisit("gw2", 1, "door", 1, "3034AAAA", kBase + 30 * 60000, kBase + 90 * 60000,
                  kBase + 91 * 60000),
    };
    batch.longest_visit_ms = kHour;
    store->Write(batch);
    struct Case {
        const char* what;
        Filter filter;
        std::vector<std::pair<std::string, std::int64_t>> expected;  // newest first
    };
    auto f = [](auto set) {
        Filter filter;
        set(filter);
        return filter;
    };
    const std::vector<Case> cases = {
        {"everything", {}, {{"gw1", 3}, {"gw1", 2}, {"gw2", 1}, {"gw1", 1}}},
        {"epc", f([](Filter& x) { x.epc = "E2001111"; }), {{"gw1", 3}, {"gw1", 1}}},
        {"epc prefix",
         f([](Filter& x) { x.epc_prefix = "E200"; }),
         {{"gw1", 3}, {"gw1", 2}, {"gw1", 1}}},
        {"epc prefix whole", f([](Filter& x) { x.epc_prefix = "3034AAAA"; }), {{"gw2", 1}}},
        {"reader", f([](Filter& x) { x.reader = "dock"; }), {{"gw1", 3}}},
        {"antenna", f([](Filter& x) { x.antenna = 2; }), {{"gw1", 2}}},
        {"gateway", f([](Filter& x) { x.gateway = "gw2"; }), {{"gw2", 1}}},
        {"present", f([](Filter& x) { x.presence = Presence::Present; }), {{"gw1", 2}}},
        {"gone",
         f([](Filter& x) { x.presence = Presence::Gone; }),
         {{"gw1", 3}, {"gw2", 1}, {"gw1", 1}}},
        // Visits overlapping [since, until): begun before and ended inside count too.
        {"window",
         f([](Filter& x) {
             x.since_ms = kBase + 80 * 60000;
             x.until_ms = kBase + 2 * kHour;
         }),
         {{"gw1", 2}, {"gw2", 1}}},
        {"window at a reader",
         f([](Filter& x) {
             x.reader = "door";
             x.since_ms = kBase;
             x.until_ms = kBase + 60000;
         }),
         {{"gw1", 1}}},
        {"since only", f([](Filter& x) { x.since_ms = kBase + 2 * kHour + 1; }), {{"gw1", 3}}},
        {"until only", f([](Filter& x) { x.until_ms = kBase + 1; }), {{"gw1", 1}}},
        {"nothing", f([](Filter& x) { x.epc = "FFFF"; }), {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::int64_t>> got;
        for (const Visit& v : store->Visits(c.filter).rows)
            got.emplace_back(v.gateway, v.id);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

constexpr const char* kSgtin =
    "3034257BF400B7800004CB2F";                            // urn:epc:id:sgtin:0614141.000734.314159
constexpr const char* kSscc = "3114257BF4499602D2000000";  // urn:epc:id:sscc:0614141.1234567890
constexpr const char* kOtherSgtin = "3014257BFB194E4000001A85";  // ...:sgtin:0614142.812345.6789

// A prefix of the pure identity selects the visits of the tags it names, and the reads of
// their EPCs; an EPC of no GS1 scheme has none and is never among them.
TEST_P(StoreTest, APureIdentityPrefixSelectsVisitsAndReads) {
    auto store = db.Open();
    Batch batch;
    batch.visits = {
        MakeVisit("gw1", 1, "door", 1, kSgtin, kBase, kBase + 10, kBase + 3010),
        MakeVisit("gw1", 2, "door", 1, kSscc, kBase + 100, kBase + 110, std::nullopt),
        MakeVisit("gw1", 3, "dock", 1, kOtherSgtin, kBase + 200, kBase + 210, std::nullopt),
        MakeVisit("gw1", 4, "dock", 1, "E2001111", kBase + 300, kBase + 310, std::nullopt),
        MakeVisit("gw1", 5, "dock", 2, kSgtin, kBase + 400, kBase + 410, std::nullopt),
    };
    ASSERT_EQ(batch.visits[0].pure_uri, "urn:epc:id:sgtin:0614141.000734.314159");
    ASSERT_EQ(batch.visits[3].pure_uri, "");
    const std::vector<std::string> read_epcs = {kSgtin, kSscc, kOtherSgtin, "E2001111", kSgtin};
    for (std::size_t i = 0; i < read_epcs.size(); ++i) {
        const auto id = static_cast<std::int64_t>(i + 1);
        batch.reads.push_back(
            Read{"gw1", id, id, i < 2 ? "door" : "dock", 1, read_epcs[i], kBase + 100 * id, -40});
    }
    store->Write(batch);
    EXPECT_EQ(store->Visits({}).rows.front().pure_uri, "urn:epc:id:sgtin:0614141.000734.314159");
    EXPECT_EQ(store->Visits({}).rows[1].pure_uri, "");  // visit 4, of a raw EPC

    struct Case {
        std::string prefix;
        std::string reader;
        std::vector<std::int64_t> visits, reads;  // ids, newest first
    };
    const std::vector<Case> cases = {
        {"urn:epc:id:sgtin:0614141.", "", {5, 1}, {5, 1}},
        {"urn:epc:id:sgtin:0614141.000734.314159", "", {5, 1}, {5, 1}},  // the whole URI
        {"urn:epc:id:sgtin:0614141.000734.3141590", "", {}, {}},         // longer than any
        {"urn:epc:id:sgtin:", "", {5, 3, 1}, {5, 3, 1}},
        {"urn:epc:id:sgtin:061414", "", {5, 3, 1}, {5, 3, 1}},  // both company prefixes
        {"urn:epc:id:sscc:0614141", "", {2}, {2}},
        {"urn:epc:id:", "", {5, 3, 2, 1}, {5, 3, 2, 1}},  // every GS1 tag, not the raw one
        {"urn:epc:id:gid", "", {}, {}},
        {"urn:epc:id:sgtin:0614141.", "door", {1}, {1}},
    };
    for (const Case& c : cases) {
        Filter filter;
        filter.pure_uri_prefix = c.prefix;
        filter.reader = c.reader;
        std::vector<std::int64_t> visits, reads;
        for (const Visit& v : store->Visits(filter).rows)
            visits.push_back(v.id);
        for (const Read& r : store->Reads(filter).rows)
            reads.push_back(r.id);
        EXPECT_EQ(visits, c.visits) << c.prefix << " at " << c.reader;
        EXPECT_EQ(reads, c.reads) << c.prefix << " at " << c.reader;
    }
}

// A settings event keeps what changed; a state event has no changes.
TEST_P(StoreTest, ReaderEventsKeepTheirTypeAndWhatChanged) {
    auto store = db.Open();
    Batch batch;
    batch.events.push_back(ReaderEvent{"gw1", 1, "door", kBase, "connected", true, "", ""});
    ReaderEvent settings{"gw1", 2, "door", kBase + 10, "connected", true, "", ""};
    settings.type = "settings";
    settings.changes = R"({"power_dbm":{"from":26,"to":20}})";
    batch.events.push_back(settings);
    store->Write(batch);
    const Page<ReaderEvent> page = store->ReaderEvents({});
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].type, "settings");
    EXPECT_EQ(page.rows[0].changes, R"({"power_dbm":{"from":26,"to":20}})");
    EXPECT_EQ(page.rows[1].type, "state");
    EXPECT_EQ(page.rows[1].changes, "");
}

TEST_P(StoreTest, ReadFiltersAndTheirTimeRange) {
    auto store = db.Open();
    Batch batch;
    for (int i = 0; i < 10; ++i) {
        batch.reads.push_back(Read{"gw1", i + 1, 1, i % 2 == 0 ? "door" : "dock", 1 + i % 3,
                                   i < 5 ? "E2001111" : "E2002222", kBase + i * 1000, -40 - i});
    }
    store->Write(batch);
    Filter window;
    window.since_ms = kBase + 2000;
    window.until_ms = kBase + 6000;  // reads 3, 4, 5, 6
    EXPECT_EQ(store->Reads(window).rows.size(), 4u);
    window.reader = "door";
    window.epc_prefix = "E2001";
    const Page<Read> page = store->Reads(window);  // read 3 (door, E2001111) and 5 (door, E2001111)
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].id, 5);
    EXPECT_EQ(page.rows[1].id, 3);
    Filter antenna;
    antenna.antenna = 3;
    EXPECT_EQ(store->Reads(antenna).rows.size(), 3u);  // i = 2, 5, 8
}

// Every row once, newest first, across pages and across rows with the same time.
TEST_P(StoreTest, CursorPagesThroughEveryRowOnce) {
    auto store = db.Open();
    Batch batch;
    for (int i = 0; i < 57; ++i) {
        batch.visits.push_back(MakeVisit(i % 3 == 0 ? "gw2" : "gw1", 1000 + i, "door", 1, "E1",
                                         kBase + (i / 4) * 1000, kBase + (i / 4) * 1000 + 5,
                                         kBase + (i / 4) * 1000 + 10));
    }
    store->Write(batch);
    Filter filter;
    filter.limit = 10;
    std::set<std::pair<std::string, std::int64_t>> seen;
    std::int64_t last_time = INT64_MAX;
    int pages = 0;
    for (;;) {
        const Page<Visit> page = store->Visits(filter);
        ++pages;
        for (const Visit& v : page.rows) {
            EXPECT_TRUE(seen.emplace(v.gateway, v.id).second) << "twice: " << v.gateway << v.id;
            EXPECT_LE(v.first_seen_ms, last_time);
            last_time = v.first_seen_ms;
        }
        if (!page.next) break;
        filter.after = page.next;
    }
    EXPECT_EQ(seen.size(), 57u);
    EXPECT_EQ(pages, 6);
}

TEST_P(StoreTest, RetentionByAgeAndByRowsPerTable) {
    auto store = db.Open();
    const std::int64_t now = kBase + 100 * 86400000LL;
    Batch batch;
    for (int day = 0; day < 10; ++day) {
        const std::int64_t t = now - (day + 1) * 86400000LL;
        batch.visits.push_back(MakeVisit("gw1", day + 1, "door", 1, "E1", t, t + 10, t + 20));
        batch.reads.push_back(Read{"gw1", day + 1, day + 1, "door", 1, "E1", t, -40});
        batch.events.push_back(ReaderEvent{"gw1", day + 1, "door", t, "connected", true, "", ""});
        BusinessEvent passed;
        passed.gateway = "gw1";
        passed.id = day + 1;
        passed.event_id = "urn:uuid:" + std::to_string(day);
        passed.type = "door_passed";
        passed.time_ms = t;
        passed.epc = "E1";
        batch.business.push_back(passed);
    }
    // Present for ten days: never removed while present.
    batch.visits.push_back(
        MakeVisit("gw1", 99, "door", 1, "E9", now - 10 * 86400000LL, now, std::nullopt));
    // Another gateway's rows are its own retention's business.
    batch.reads.push_back(Read{"gw2", 1, 1, "door", 1, "E1", now - 50 * 86400000LL, -40});
    store->Write(batch);

    Retention retention;
    retention.reads = {3 * 86400000LL, 0};     // reads of the last 3 days
    retention.visits = {0, 4};                 // the 4 newest visits (and the present one)
    retention.events = {5 * 86400000LL, 2};    // 5 days, at most 2 rows
    retention.business = {6 * 86400000LL, 5};  // 6 days, at most 5 rows
    std::int64_t removed = 0;
    for (std::int64_t chunk = 0; (chunk = store->Retain("gw1", retention, now, 3)) > 0;)
        removed += chunk;
    const Counts counts = store->Count();
    EXPECT_EQ(counts.reads, 3 + 1);
    EXPECT_EQ(counts.visits, 4 + 1);
    EXPECT_EQ(counts.events, 2);
    EXPECT_EQ(counts.business, 5);
    EXPECT_EQ(removed, (10 - 3) + (10 - 4) + (10 - 2) + (10 - 5));
    Filter present;
    present.presence = Presence::Present;
    EXPECT_EQ(store->Visits(present).rows.size(), 1u);
}

TEST_P(StoreTest, VisitsLeftOpenEndAtTheirLastRead) {
    auto store = db.Open();
    Batch batch;
    batch.visits.push_back(MakeVisit("gw1", 1, "door", 1, "E1", kBase, kBase + 500, std::nullopt));
    batch.visits.push_back(MakeVisit("gw2", 1, "door", 1, "E1", kBase, kBase + 500, std::nullopt));
    store->Write(batch);
    EXPECT_EQ(store->CloseOpenVisits("gw1"), 1);
    Filter mine;
    mine.gateway = "gw1";
    const Visit v = store->Visits(mine).rows.at(0);
    EXPECT_EQ(v.gone_ms, kBase + 500);
    EXPECT_EQ(v.ended, "restart");
    mine.gateway = "gw2";
    EXPECT_FALSE(store->Visits(mine).rows.at(0).gone_ms);
}

TEST_P(StoreTest, OneWriterPerGatewayId) {
    auto first = db.Open();
    first->Claim("gw1");
    auto second = db.Open();
    try {
        second->Claim("gw1");
        ADD_FAILURE() << "a second writer of gw1 was let in";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::InUse);
        EXPECT_THAT(error.what(), HasSubstr("another velmora serve"));
    }
    if (GetParam() == Engine::Postgres) second->Claim("gw2");  // a site: one database, many ids
    first.reset();
    auto third = db.Open();
    EXPECT_NO_THROW(third->Claim("gw1"));
}

TEST_P(StoreTest, ANewerDatabaseIsRefusedInOneLine) {
    db.Open().reset();
    if (GetParam() == Engine::Sqlite) {
        sqlite3* raw = nullptr;
        sqlite3_open((db.dir() + "/history.sqlite").c_str(), &raw);
        sqlite3_exec(raw, "INSERT INTO history_schema VALUES (7, 'velmora-history', 0)", nullptr,
                     nullptr, nullptr);
        sqlite3_close(raw);
    } else {
        auto store = db.Open();
        // Through a session of the test: the store has no statement for it.
        const std::string name = db.Text().substr(db.Text().rfind('/') + 1);
        SharedPostgres().Sql(name, "INSERT INTO history_schema VALUES (7, 'velmora-history', 0)");
    }
    try {
        db.Open();
        ADD_FAILURE() << "a newer database was opened";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::Newer);
        const std::string text = error.what();
        EXPECT_THAT(text, HasSubstr("schema version 7, newer than this velmora's " +
                                    std::to_string(kSchemaVersion)));
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

// A history made by the first release (schema 1) opens, is upgraded in place, and keeps its
// rows: the visits of a tag come back through the index that replaced the first one, and the
// visits of GS1 tags have their pure identity filled in.
TEST_P(StoreTest, AFirstReleaseHistoryIsUpgradedWithItsRows) {
    std::vector<std::string> statements = {
        "CREATE TABLE history_schema (version INTEGER PRIMARY KEY, application TEXT NOT NULL, "
        "applied_ms BIGINT NOT NULL)"};
    for (const std::string& statement : Migrations().front().statements)
        statements.push_back(statement);
    statements.push_back("INSERT INTO history_schema VALUES (1, 'velmora-history', 0)");
    statements.push_back(sql::kLongestSeed);
    statements.push_back(
        "INSERT INTO history_visits VALUES ('gw1', 1, 'door', 1, 'E200AA', 1000, 2000, 3, -40, "
        "-120, 5000, 'gone'), ('gw1', 2, 'door', 1, 'E200AA', 3000, 4000, 3, -41, -123, NULL, "
        "NULL), ('gw1', 3, 'door', 2, 'E200BB', 3500, 3600, 1, -50, -50, 6600, 'gone'), "
        "('gw1', 4, 'dock', 1, '3034257BF400B7800004CB2F', 3700, 3800, 2, -45, -90, 6800, "
        "'gone'), ('gw1', 5, 'door', 1, '3034257BF400B7800004CB2F', 3900, 3950, 1, -44, -44, "
        "NULL, NULL)");
    statements.push_back(
        "INSERT INTO history_reader_events VALUES ('gw1', 1, 'door', 900, 'connected', 1, '', "
        "'')");
    if (GetParam() == Engine::Sqlite) {
        sqlite3* raw = nullptr;
        sqlite3_open((db.dir() + "/history.sqlite").c_str(), &raw);
        for (std::string statement : statements) {
            if (const auto mark = statement.find(kKeyedMark); mark != std::string::npos) {
                statement.replace(mark, std::string(kKeyedMark).size(), "WITHOUT ROWID");
            }
            ASSERT_EQ(sqlite3_exec(raw, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << statement << ": " << sqlite3_errmsg(raw);
        }
        sqlite3_close(raw);
    } else {
        const std::string name = db.Text().substr(db.Text().rfind('/') + 1);
        std::string script = "SET ROLE velmora";  // the tables are the gateway's role's
        for (const std::string& statement : statements)
            script += ";\n" + statement;
        SharedPostgres().Sql(name, script);
    }
    auto store = db.Open();
    Filter filter;
    filter.epc = "E200AA";
    const Page<Visit> visits = store->Visits(filter);
    ASSERT_EQ(visits.rows.size(), 2u);
    EXPECT_EQ(visits.rows[0].id, 2);
    EXPECT_FALSE(visits.rows[0].gone_ms.has_value());
    EXPECT_EQ(visits.rows[1].id, 1);
    EXPECT_EQ(visits.rows[1].ended, "gone");
    EXPECT_EQ(visits.rows[0].pure_uri, "");  // a raw EPC has no pure identity
    EXPECT_EQ(store->Count().visits, 5);
    // The visits stored before the pure identity was kept have it now, and are found by it.
    Filter identity;
    identity.pure_uri_prefix = "urn:epc:id:sgtin:0614141.";
    const Page<Visit> sgtins = store->Visits(identity);
    ASSERT_EQ(sgtins.rows.size(), 2u);
    EXPECT_EQ(sgtins.rows[0].id, 5);
    EXPECT_EQ(sgtins.rows[1].id, 4);
    EXPECT_EQ(sgtins.rows[1].pure_uri, "urn:epc:id:sgtin:0614141.000734.314159");
    const Page<ReaderEvent> events = store->ReaderEvents({});
    ASSERT_EQ(events.rows.size(), 1u);
    EXPECT_EQ(events.rows[0].type, "state");
    // The tables of later versions are there to write.
    Batch business;
    business.business.push_back(BusinessEvent{"gw1", 1, "urn:uuid:1", "zone_entered", "door", 1,
                                              7000, "E200AA", "urn:epc:raw:24.xE200AA", "", "yard",
                                              "", "", "", "", 190});
    store->Write(business);
    EXPECT_EQ(store->BusinessEvents({}).rows.at(0).zone, "yard");
    store.reset();
    // Opened again it is not migrated twice (the index would exist already).
    EXPECT_EQ(db.Open()->Visits(filter).rows.size(), 2u);
}

TEST_P(StoreTest, ADatabaseThatIsNotOursIsRefusedInOneLine) {
    std::vector<std::string> expected;
    if (GetParam() == Engine::Sqlite) {
        const std::string path = db.dir() + "/history.sqlite";
        std::ofstream(path) << "these are somebody's notes, not a database\n";
        try {
            db.Open();
            ADD_FAILURE() << "a text file was opened";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.kind(), StoreError::Kind::Foreign);
            EXPECT_THAT(error.what(), HasSubstr("is not a SQLite database"));
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
        }
        std::remove(path.c_str());
        sqlite3* raw = nullptr;
        sqlite3_open(path.c_str(), &raw);
        sqlite3_exec(raw, "CREATE TABLE invoices (id INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        try {
            db.Open();
            ADD_FAILURE() << "another program's database was opened";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.kind(), StoreError::Kind::Foreign);
            EXPECT_THAT(error.what(), HasSubstr("has a table invoices"));
        }
        return;
    }
    const std::string name = db.Text().substr(db.Text().rfind('/') + 1);
    SharedPostgres().Sql(name,
                         "CREATE TABLE history_visits (x INTEGER); ALTER TABLE "
                         "history_visits OWNER TO velmora");
    try {
        db.Open();
        ADD_FAILURE() << "a database with a stranger's history_visits was opened";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::Foreign);
        EXPECT_THAT(error.what(), HasSubstr("not a velmora history"));
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         EngineName);

}  // namespace
}  // namespace velmora::gateway::history::test
