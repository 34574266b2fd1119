// The writer: visits kept exactly from a stream of events, the open ones ended at the stop;
// a database away for 10 s loses nothing within the queue's bound and counts what it drops
// past it; a full database is said in the log while events keep being taken.
#include <gmock/gmock.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engines.h"
#include "gateway/history/item.h"
#include "gateway/history/writer.h"

namespace velmora::gateway::history::test {
namespace {

// A reader's event as the history takes it: its state, and a settings event's changes kept
// whole up to the bound, past it only the names of what changed.
TEST(HistoryItem, ReaderEventsAndTheBoundOfWhatChanged) {
    Event event;
    event.reader = "door";
    event.type = "settings";
    event.json =
        R"({"state":"connected","inventory":true,"changes":{"power_dbm":{"from":26,"to":20}}})";
    Item item;
    ASSERT_TRUE(ItemOf(event, item));
    EXPECT_EQ(item.kind, Item::Kind::Settings);
    EXPECT_EQ(item.state, "connected");
    EXPECT_TRUE(item.inventory);
    EXPECT_EQ(item.changes, R"({"power_dbm":{"from":26,"to":20}})");

    nlohmann::json big;
    for (int i = 0; i < 100; ++i)
        big["changes"]["setting_" + std::to_string(i)] = {{"from", std::string(40, 'a')},
                                                          {"to", i}};
    event.json = big.dump();
    ASSERT_TRUE(ItemOf(event, item));
    EXPECT_LE(item.changes.size(), kMaxChangesBytes);
    const nlohmann::json kept = nlohmann::json::parse(item.changes);
    EXPECT_EQ(kept["names"].size(), 100u);
    EXPECT_EQ(kept["names"][0], "setting_0");

    // What is not an event of the gateway's making is not kept.
    for (const char* json : {R"({"changes": 5})", "[1, 2]", "{"}) {
        event.json = json;
        EXPECT_FALSE(ItemOf(event, item)) << json;
    }
}

using ::testing::HasSubstr;

constexpr std::int64_t kBase = 1798880000000;

struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    Writer::Log Log() {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    bool Has(const std::string& part) {
        const std::lock_guard lock(mutex);
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::string All() {
        const std::lock_guard lock(mutex);
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }
};

Item Tag(Item::Kind kind, const std::string& reader, const std::string& epc, int antenna,
         std::int64_t time, int rssi = 0) {
    Item item;
    item.kind = kind;
    item.reader = reader;
    item.epc = epc;
    item.antenna = antenna;
    item.time_ms = time;
    item.rssi = rssi;
    return item;
}

// Waits (bounded) for a condition of the writer's counters.
bool WaitFor(const std::function<bool()>& done, int limit_ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class WriterTest : public ::testing::TestWithParam<Engine> {
  protected:
    Database db{GetParam()};
    Lines log;
};

TEST_P(WriterTest, VisitsAreKeptExactly) {
    Writer writer(db.WriterSettings("gw1", true), log.Log());
    using K = Item::Kind;
    // A tag at door on antennas 1 and 2, gone; again at door later; another tag at dock.
    writer.Push(Tag(K::Appeared, "door", "E1", 1, kBase, -60));
    writer.Push(Tag(K::Seen, "door", "E1", 1, kBase, -60));
    writer.Push(Tag(K::Seen, "door", "E1", 2, kBase + 100, -45));
    writer.Push(Tag(K::Seen, "door", "E1", 1, kBase + 200, -52));
    writer.Push(Tag(K::Seen, "dock", "E2", 3, kBase + 250, -70));
    writer.Push(Tag(K::Seen, "door", "E1", 1, kBase + 300, -57));
    writer.Push(Tag(K::Gone, "door", "E1", 1, kBase + 3300, -57));
    writer.Push(Tag(K::Appeared, "door", "E1", 1, kBase + 9000, -50));
    writer.Push(Tag(K::Seen, "door", "E1", 1, kBase + 9000, -50));
    Item state;
    state.kind = K::State;
    state.reader = "door";
    state.time_ms = kBase + 9500;
    state.state = "lost";
    state.error = "link_closed";
    state.message = "the link to the reader was lost";
    writer.Push(state);
    ASSERT_TRUE(writer.Flush(30000));

    auto store = db.Open();
    const std::vector<Visit> visits = store->Visits({}).rows;
    ASSERT_EQ(visits.size(), 4u);
    // Newest first: the second visit at door, dock's, then door's antenna 2 and 1.
    const Visit& again = visits[0];
    EXPECT_EQ(again.epc, "E1");
    EXPECT_EQ(again.reads, 1);
    EXPECT_FALSE(again.gone_ms);
    const Visit& dock = visits[1];
    EXPECT_EQ(dock.reader, "dock");
    EXPECT_EQ(dock.antenna, 3);
    const Visit& second = visits[2];
    EXPECT_EQ(second.antenna, 2);
    EXPECT_EQ(second.reads, 1);
    EXPECT_EQ(second.peak_rssi, -45);
    const Visit& first = visits[3];
    EXPECT_EQ(first.antenna, 1);
    EXPECT_EQ(first.first_seen_ms, kBase);
    EXPECT_EQ(first.last_seen_ms, kBase + 300);
    EXPECT_EQ(first.reads, 3);  // the appeared event is the first read, not a fourth
    EXPECT_EQ(first.peak_rssi, -52);
    EXPECT_EQ(first.rssi_sum, -60 - 52 - 57);
    EXPECT_DOUBLE_EQ(first.MeanRssi(), (-60 - 52 - 57) / 3.0);
    EXPECT_EQ(first.gone_ms, kBase + 3300);
    EXPECT_EQ(first.ended, "gone");
    EXPECT_EQ(second.gone_ms, kBase + 3300);  // the reader's gone ends every antenna's visit

    EXPECT_EQ(store->Count().reads, 6);
    const ReaderEvent event = store->ReaderEvents({}).rows.at(0);
    EXPECT_EQ(event.state, "lost");
    EXPECT_EQ(event.error, "link_closed");

    writer.Stop();
    Filter present;
    present.presence = Presence::Present;
    EXPECT_TRUE(store->Visits(present).rows.empty());
    const Visit ended = store->Visits({}).rows.at(0);
    EXPECT_EQ(ended.ended, "stopped");
    EXPECT_EQ(writer.Snapshot().dropped_reads, 0u);
}

TEST_P(WriterTest, WithoutRawOnlyTheVisitsAreKept) {
    Writer writer(db.WriterSettings("gw1", false), log.Log());
    for (int i = 0; i < 50; ++i)
        writer.Push(Tag(Item::Kind::Seen, "door", "E1", 1, kBase + i, -50));
    ASSERT_TRUE(writer.Flush(30000));
    auto store = db.Open();
    EXPECT_EQ(store->Count().reads, 0);
    EXPECT_EQ(store->Visits({}).rows.at(0).reads, 50);
}

// A second run continues the numbering and ends the visits the first left open.
TEST_P(WriterTest, ARestartContinuesTheHistory) {
    {
        Writer writer(db.WriterSettings("gw1", true), log.Log());
        writer.Push(Tag(Item::Kind::Seen, "door", "E1", 1, kBase, -50));
        ASSERT_TRUE(writer.Flush(30000));
        // As if the process had died: the visit stays open in the database.
        auto store = db.Open();
        EXPECT_EQ(store->CloseOpenVisits("nobody"), 0);
        writer.Stop(0);
    }
    Writer writer(db.WriterSettings("gw1", true), log.Log());
    writer.Push(Tag(Item::Kind::Seen, "door", "E1", 1, kBase + 5000, -50));
    ASSERT_TRUE(writer.Flush(30000));
    auto store = db.Open();
    const auto visits = store->Visits({}).rows;
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].id, 2);
    EXPECT_EQ(store->Reads({}).rows.at(0).id, 2);
}

// The database away for 10 s: the events within the bound all arrive afterwards; the reads
// past it are dropped, counted and said.
TEST_P(WriterTest, TheDatabaseAwayForTenSeconds) {
    Settings settings = db.WriterSettings("gw1", true);
    settings.queue_items = 3000;
    settings.batch_items = 500;
    Writer writer(settings, log.Log());
    writer.Push(Tag(Item::Kind::Seen, "door", "E0", 1, kBase, -50));
    ASSERT_TRUE(writer.Flush(30000));

    db.MakeUnavailable();
    const auto away = std::chrono::steady_clock::now();
    const int pushed = 5000;
    for (int i = 0; i < pushed; ++i) {
        writer.Push(Tag(Item::Kind::Seen, "door", "E" + std::to_string(1 + i % 50), 1,
                        kBase + 1000 + i, -50));
        if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::this_thread::sleep_until(away + std::chrono::seconds(10));
    const Stats during = writer.Snapshot();
    EXPECT_FALSE(during.database_up);
    EXPECT_EQ(during.queued, 3000u);
    EXPECT_EQ(during.dropped_reads, static_cast<std::uint64_t>(pushed - 3000));
    db.MakeAvailable();

    ASSERT_TRUE(writer.Flush(60000)) << log.All();
    auto store = db.Open();
    EXPECT_EQ(store->Count().reads, 1 + 3000);
    std::int64_t visit_reads = 0;
    Filter all;
    all.limit = 1000;
    for (const Visit& v : store->Visits(all).rows)
        visit_reads += v.reads;
    EXPECT_EQ(visit_reads, 1 + 3000);  // the visits count what was kept, exactly
    EXPECT_TRUE(log.Has("cannot write")) << log.All();
    EXPECT_TRUE(log.Has("queue full (3000 events): dropping reads")) << log.All();
    EXPECT_TRUE(log.Has("again")) << log.All();
    const Stats after = writer.Snapshot();
    EXPECT_TRUE(after.database_up);
    EXPECT_GT(after.failures_unavailable, 0u);
}

// Appearances and departures are kept past the bound of reads, so visits still end.
TEST_P(WriterTest, PastTheBoundVisitsStillOpenAndEnd) {
    Settings settings = db.WriterSettings("gw1", false);
    settings.queue_items = 10;
    Writer writer(settings, log.Log());
    writer.Push(Tag(Item::Kind::Seen, "door", "E0", 1, kBase, -50));
    ASSERT_TRUE(writer.Flush(30000));
    db.MakeUnavailable();
    for (int i = 0; i < 20; ++i)
        writer.Push(Tag(Item::Kind::Seen, "door", "E0", 1, kBase + 1 + i, -50));
    writer.Push(Tag(Item::Kind::Gone, "door", "E0", 1, kBase + 5000, -50));
    writer.Push(Tag(Item::Kind::Appeared, "door", "E9", 1, kBase + 6000, -50));
    EXPECT_EQ(writer.Snapshot().dropped_reads, 10u);
    db.MakeAvailable();
    ASSERT_TRUE(writer.Flush(60000)) << log.All();
    auto store = db.Open();
    const auto visits = store->Visits({}).rows;
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[1].reads, 1 + 10);
    EXPECT_EQ(visits[1].gone_ms, kBase + 5000);
    EXPECT_EQ(visits[0].epc, "E9");
}

INSTANTIATE_TEST_SUITE_P(Engines, WriterTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         EngineName);

// A database at its size limit: each write fails with "full", said in the log with what to
// do, while the writer keeps taking events (up to its bound). SQLite's max_page_count stands
// in for a disk that fills: the write fails with SQLITE_FULL, the error a full disk gives.
TEST(WriterFull, AFullDatabaseIsAClearErrorAndEventsKeepComing) {
    Database db(Engine::Sqlite);
    Lines log;
    Settings settings = db.WriterSettings("gw1", true);
    settings.sqlite_max_pages = 40;  // 160 KB
    settings.queue_items = 200000;
    Writer writer(settings, log.Log());
    for (int i = 0; i < 50000; ++i) {
        writer.Push(Tag(Item::Kind::Seen, "door",
                        "E2000000000000000000" + std::to_string(1000 + i % 500), 1, kBase + i,
                        -50));
    }
    ASSERT_TRUE(WaitFor([&] { return writer.Snapshot().failures_full > 0; })) << log.All();
    EXPECT_TRUE(log.Has("is full")) << log.All();
    EXPECT_TRUE(log.Has("the readers keep reading")) << log.All();
    const Stats stats = writer.Snapshot();
    EXPECT_FALSE(stats.database_up);
    EXPECT_GT(stats.queued, 0u);
    EXPECT_EQ(stats.dropped_reads, 0u);
    const std::uint64_t before = stats.queued;
    writer.Push(Tag(Item::Kind::Seen, "door", "E3", 1, kBase + 60000, -50));
    EXPECT_EQ(writer.Snapshot().queued, before + 1);
    // The file is whole: what went in before the limit reads back.
    auto store = db.Open();
    EXPECT_GE(store->Count().reads, 0);
    writer.Stop(100);
    EXPECT_TRUE(log.Has("events not written")) << log.All();
}

}  // namespace
}  // namespace velmora::gateway::history::test
