// Business events in the history: the gateway's events taken into the queue as they are, the
// rows written once each (a batch written again, an event id that comes again), filtered and
// paged; the writer's queue with the database away. On SQLite and on PostgreSQL.
#include <gmock/gmock.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "engines.h"
#include "gateway/history/item.h"
#include "gateway/history/writer.h"

namespace velmora::gateway::history::test {
namespace {

// In milliseconds. The tests add small offsets to it, so the newest-first order they expect can be
// read from the offsets alone.
constexpr std::int64_t kBase = 1798880000000;  // 2027-01-02T08:53:20Z

// The event id is built from gateway and row number (gw1 and 3 give "urn:uuid:gw1-3"), so events
// made with different numbers are not taken for repeats of each other. The uri is built from the
// EPC, which the raw identity prefix filter below relies on.
BusinessEvent Made(std::int64_t id, const std::string& type, std::int64_t time,
                   const std::string& epc, const std::string& gateway = "gw1") {
    BusinessEvent e;
    e.gateway = gateway;
    e.id = id;
    e.event_id = "urn:uuid:" + gateway + "-" + std::to_string(id);
    e.type = type;
    e.reader = "door";
    e.antenna = 1;
    e.time_ms = time;
    e.epc = epc;
    e.uri = "urn:epc:raw:96.x" + epc;
    e.rssi = 190;
    return e;
}

// Antenna stays 1 as Made() sets it, which keeps zone events out of the antenna filter's expected
// rows. Only a move passes `from`; otherwise from_zone stays empty.
BusinessEvent Zone(std::int64_t id, const std::string& type, std::int64_t time,
                   const std::string& epc, const std::string& zone, const std::string& from = "") {
    BusinessEvent e = Made(id, type, time, epc);
    e.zone = zone;
    e.from_zone = from;
    return e;
}

// `way` lands in direction for a door_passed and in side for any other type, so one of the two
// stays empty. Antenna 2 sets door events apart from zone events.
BusinessEvent Door(std::int64_t id, const std::string& type, std::int64_t time,
                   const std::string& epc, const std::string& door, const std::string& way) {
    BusinessEvent e = Made(id, type, time, epc);
    e.door = door;
    (type == "door_passed" ? e.direction : e.side) = way;
    e.antenna = 2;
    return e;
}

// GoogleTest builds a new fixture for each test and engine, so each test has its own Database
// object.
class BusinessStore : public ::testing::TestWithParam<Engine> {
  protected:
    Database db{GetParam()};
};

// Writes one batch twice, then one of its events under another number, and expects three rows
// whose texts, numbers and empty fields come back unchanged.
TEST_P(BusinessStore, WhatIsWrittenComesBackExactlyAndOnce) {
    auto store = db.Open();
    Batch batch;
    BusinessEvent passed =
        Door(1, "door_passed", kBase + 20, "3034257BF400B7800000A001", "door3", "in");
    passed.uri = "urn:epc:id:sgtin:0614141.812345.6789";
    passed.digital_link = "https://id.gs1.org/01/00614141123452/21/6789";
    passed.reader = "inside";
    passed.rssi = 196;
    // Row numbers 2, 1, 3 go with the times +30, +20, +10, so sorting by number in either
    // direction cannot pass for sorting by time. The comma and quotes in the zone name show that
    // text is stored without being altered by quoting.
    batch.business = {Zone(2, "zone_moved", kBase + 30, "E2001111", "dock", "yard, \"north\""),
                      passed, Door(3, "door_returned", kBase + 10, "E2002222", "door3", "outside")};
    store->Write(batch);
    // Written again (a commit whose answer was lost): nothing more.
    store->Write(batch);
    // The same event again under a new row number (a repeat from a source that sends at least
    // once): the event id keeps it out.
    Batch repeat;
    // Only the row number changes, from 1 to 4; the event id is still that of row 1, so a key on
    // gateway and number alone would let this row in.
    repeat.business = {passed};
    repeat.business[0].id = 4;
    store->Write(repeat);

    // An empty filter selects everything, and three rows fit in one page, so no cursor to a next
    // page may come back.
    const Page<BusinessEvent> page = store->BusinessEvents({});
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_FALSE(page.next);
    EXPECT_EQ(store->Count().business, 3);
    // Newest first.
    const BusinessEvent& moved = page.rows[0];
    EXPECT_EQ(moved.type, "zone_moved");
    EXPECT_EQ(moved.zone, "dock");
    EXPECT_EQ(moved.from_zone, "yard, \"north\"");
    EXPECT_EQ(moved.door, "");
    const BusinessEvent& got = page.rows[1];
    EXPECT_EQ(got.gateway, "gw1");
    EXPECT_EQ(got.id, 1);
    EXPECT_EQ(got.event_id, passed.event_id);
    EXPECT_EQ(got.type, "door_passed");
    EXPECT_EQ(got.reader, "inside");
    EXPECT_EQ(got.antenna, 2);
    EXPECT_EQ(got.time_ms, kBase + 20);
    EXPECT_EQ(got.epc, "3034257BF400B7800000A001");
    EXPECT_EQ(got.uri, "urn:epc:id:sgtin:0614141.812345.6789");
    EXPECT_EQ(got.digital_link, "https://id.gs1.org/01/00614141123452/21/6789");
    EXPECT_EQ(got.door, "door3");
    EXPECT_EQ(got.direction, "in");
    EXPECT_EQ(got.side, "");
    EXPECT_EQ(got.zone, "");
    EXPECT_EQ(got.rssi, 196);
    EXPECT_EQ(page.rows[2].side, "outside");
    // The next number is one past the highest kept: rows 1 to 3 give 4, and the refused repeat
    // numbered 4 did not move it on. A gateway without rows starts at 1.
    EXPECT_EQ(store->Next("gw1").business, 4);
    EXPECT_EQ(store->Next("gw2").business, 1);
}

TEST_P(BusinessStore, FiltersSelectTheEventsTheyNameAndPagesHoldEachOnce) {
    auto store = db.Open();
    Batch batch;
    batch.business = {
        Zone(1, "zone_entered", kBase, "E2001111", "yard"),
        Zone(2, "zone_moved", kBase + 1000, "E2001111", "dock", "yard"),
        Door(3, "door_passed", kBase + 2000, "E2002222", "door1", "in"),
        Door(4, "door_passed", kBase + 3000, "E2002222", "door1", "out"),
        Door(5, "door_returned", kBase + 4000, "3034AAAA", "door2", "inside"),
        Zone(6, "zone_left", kBase + 5000, "E2001111", "dock"),
    };
    // Index 4 is event 5. With this identity it leaves the raw prefix and becomes the one match
    // for the sgtin prefix.
    batch.business[4].uri = "urn:epc:id:sgtin:0614141.812345.6789";
    // Event 6 gets a reader named like a zone. Event 2 has the zone "dock" but the reader "door",
    // so a reader filter that looked at zones would return it too.
    batch.business[5].reader = "dock";
    // Another gateway's event of the same id: each gateway's ids are its own.
    BusinessEvent other = Zone(1, "zone_entered", kBase + 2000, "E2001111", "yard");
    // The event id was made before this change and stays "urn:uuid:gw1-1", the same as event 1's.
    // Both rows are expected below, so a repeated event id is refused only within one gateway. The
    // time equals event 3's, which makes a tie for the sort order and the paging to settle.
    other.gateway = "gw2";
    batch.business.push_back(other);
    store->Write(batch);

    struct Case {
        const char* what;
        Filter filter;
        std::vector<std::pair<std::string, std::int64_t>> expected;  // newest first
    };
    // Starts from a default Filter, so each case sets just the fields under test. The parameter is
    // auto because every lambda has a type of its own.
    auto f = [](auto set) {
        Filter filter;
        set(filter);
        return filter;
    };
    // The first case must stay first: the paging check at the end takes its expected rows as the
    // full order.
    const std::vector<Case> cases = {
        {"everything",
         {},
         {{"gw1", 6}, {"gw1", 5}, {"gw1", 4}, {"gw2", 1}, {"gw1", 3}, {"gw1", 2}, {"gw1", 1}}},
        {"one type", f([](Filter& x) { x.types = {"door_passed"}; }), {{"gw1", 4}, {"gw1", 3}}},
        {"two types",
         f([](Filter& x) {
             x.types = {"zone_left", "door_returned"};
         }),
         {{"gw1", 6}, {"gw1", 5}}},
        // A zone's events: in it, and the move out of it.
        {"zone", f([](Filter& x) { x.zone = "yard"; }), {{"gw2", 1}, {"gw1", 2}, {"gw1", 1}}},
        {"zone moved to", f([](Filter& x) { x.zone = "dock"; }), {{"gw1", 6}, {"gw1", 2}}},
        {"door", f([](Filter& x) { x.door = "door1"; }), {{"gw1", 4}, {"gw1", 3}}},
        {"direction", f([](Filter& x) { x.direction = "out"; }), {{"gw1", 4}}},
        {"door and direction",
         f([](Filter& x) {
             // Event 5 is at door2, but it is a door_returned with side "inside" and no direction.
             // Conditions must all hold together, and a side does not count as a direction, so
             // nothing matches.
             x.door = "door2";
             x.direction = "in";
         }),
         {}},
        {"epc", f([](Filter& x) { x.epc = "E2002222"; }), {{"gw1", 4}, {"gw1", 3}}},
        {"epc prefix", f([](Filter& x) { x.epc_prefix = "3034"; }), {{"gw1", 5}}},
        {"identity prefix",
         f([](Filter& x) { x.pure_uri_prefix = "urn:epc:id:sgtin:0614141."; }),
         {{"gw1", 5}}},
        {"identity prefix, raw",
         f([](Filter& x) { x.pure_uri_prefix = "urn:epc:raw:96.xE2001"; }),
         {{"gw1", 6}, {"gw2", 1}, {"gw1", 2}, {"gw1", 1}}},
        // Bytes, not a collation's order: a prefix differing in case or punctuation is none.
        {"identity prefix is exact", f([](Filter& x) { x.pure_uri_prefix = "URN:EPC:"; }), {}},
        {"reader", f([](Filter& x) { x.reader = "dock"; }), {{"gw1", 6}}},
        {"gateway", f([](Filter& x) { x.gateway = "gw2"; }), {{"gw2", 1}}},
        {"antenna", f([](Filter& x) { x.antenna = 2; }), {{"gw1", 5}, {"gw1", 4}, {"gw1", 3}}},
        {"window",
         f([](Filter& x) {
             // The start is included and the end is not: event 2 at +1000 is in, event 4 at +3000
             // is out.
             x.since_ms = kBase + 1000;
             x.until_ms = kBase + 3000;
         }),
         {{"gw2", 1}, {"gw1", 3}, {"gw1", 2}}},
        {"type in a window",
         f([](Filter& x) {
             // Of the two passes, event 3 at +2000 falls before the start and event 4 at +3000
             // after it.
             x.types = {"door_passed"};
             x.since_ms = kBase + 2500;
         }),
         {{"gw1", 4}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::int64_t>> got;
        for (const BusinessEvent& e : store->BusinessEvents(c.filter).rows)
            got.emplace_back(e.gateway, e.id);
        // Comparing vectors checks the order as well as the membership; the label tells which case
        // failed.
        EXPECT_EQ(got, c.expected) << c.what;
    }

    // Pages of two: every event once, in the order of one page of all.
    Filter paged;
    // Seven events make pages of 2, 2, 2 and 1. The second page ends with gw2's event 1 and the
    // third begins with gw1's event 3, both at +2000, so a cursor holding the time alone would
    // skip or repeat a row here.
    paged.limit = 2;
    std::vector<std::pair<std::string, std::int64_t>> walked;
    int pages = 0;
    for (;;) {
        const Page<BusinessEvent> page = store->BusinessEvents(paged);
        ++pages;
        for (const BusinessEvent& e : page.rows)
            walked.emplace_back(e.gateway, e.id);
        if (!page.next) break;
        // The cursor goes into the same filter, so the limit and conditions stay the same from
        // page to page.
        paged.after = page.next;
    }
    EXPECT_EQ(walked, cases[0].expected);
    EXPECT_EQ(pages, 4);
}

// Runs each BusinessStore test once per engine, with EngineName supplying the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Engines, BusinessStore,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// A gateway event as business_output.cpp makes it (the event stream's JSON).
Event GatewayEvent(const std::string& type, const nlohmann::ordered_json& fields,
                   std::int64_t time = kBase) {
    // Fills the struct's own members and a JSON body that repeats most of them. Every event gets
    // id 7, so the distinct row numbers seen in the writer test cannot come from this id.
    Event event;
    event.id = 7;
    event.reader = "door";
    event.sequence = 3;
    event.type = type;
    event.time_ms = time;
    nlohmann::ordered_json body = {{"id", 7}, {"type", type}, {"reader", "door"}, {"sequence", 3}};
    // Laid over the common keys: a key already in the body is replaced, a new one is appended.
    for (const auto& [key, value] : fields.items())
        body[key] = value;
    event.json = body.dump();
    return event;
}

// A complete set of fields for a door pass, which the refusal cases below spoil one at a time.
nlohmann::ordered_json PassFields(const std::string& epc, const std::string& id) {
    return {{"epc", epc},       {"uri", "urn:epc:raw:96.x" + epc},
            {"door", "door1"},  {"direction", "in"},
            {"antenna", 2},     {"rssi", 201},
            {"time_ms", kBase}, {"event_id", id}};
}

// Checks ItemOf() on a door pass and a zone move, then on events it must turn down by returning
// false.
TEST(BusinessItem, TheGatewaysBusinessEventsAreTakenWithTheirFieldsAndBounded) {
    Item item;
    // ASSERT rather than EXPECT, because the lines below dereference item.business.
    ASSERT_TRUE(ItemOf(GatewayEvent("door_passed", PassFields("E2001111", "urn:uuid:a")), item));
    ASSERT_EQ(item.kind, Item::Kind::Business);
    ASSERT_TRUE(item.business);
    EXPECT_EQ(item.business->type, "door_passed");
    EXPECT_EQ(item.business->reader, "door");
    EXPECT_EQ(item.business->time_ms, kBase);
    EXPECT_EQ(item.business->epc, "E2001111");
    EXPECT_EQ(item.business->uri, "urn:epc:raw:96.xE2001111");
    EXPECT_EQ(item.business->door, "door1");
    EXPECT_EQ(item.business->direction, "in");
    EXPECT_EQ(item.business->antenna, 2);
    EXPECT_EQ(item.business->rssi, 201);
    EXPECT_EQ(item.business->event_id, "urn:uuid:a");

    Item moved;
    // Carries no antenna, rssi or time_ms in its fields and is still taken, so these are not
    // required. The JSON key "from" ends up in from_zone.
    ASSERT_TRUE(ItemOf(GatewayEvent("zone_moved", {{"epc", "E1"},
                                                   {"uri", "urn:epc:raw:8.x01"},
                                                   {"zone", "dock"},
                                                   {"from", "yard"},
                                                   {"event_id", "urn:uuid:b"}}),
                       moved));
    EXPECT_EQ(moved.business->zone, "dock");
    EXPECT_EQ(moved.business->from_zone, "yard");

    // What is not kept: not a business event, or one whose fields are missing, of the wrong
    // kind, or past their bounds.
    struct Case {
        const char* what;
        Event event;
    };
    // Starts from fields that are accepted and makes one change, so a refusal can be put down to
    // that change alone.
    auto pass = [](auto change) {
        nlohmann::ordered_json fields = PassFields("E2001111", "urn:uuid:c");
        change(fields);
        return GatewayEvent("door_passed", fields);
    };
    // The length cases sit one past their limits: 125 digits against 124, and kMaxBusinessText +
    // 1. The door_opened case has good fields, so a type that merely starts like a known one is
    // not enough.
    const std::vector<Case> refused = {
        {"a type of its own", GatewayEvent("door_opened", PassFields("E1", "urn:uuid:d"))},
        {"no event id", pass([](auto& j) { j.erase("event_id"); })},
        {"no EPC", pass([](auto& j) { j.erase("epc"); })},
        {"an EPC past 124 digits", pass([](auto& j) { j["epc"] = std::string(125, 'A'); })},
        {"a door that is no text", pass([](auto& j) { j["door"] = 3; })},
        {"a name past the bound",
         pass([](auto& j) { j["door"] = std::string(kMaxBusinessText + 1, 'd'); })},
        {"not JSON",
         [] {
             // The body breaks off before its value. ItemOf() has to answer false here; a parse
             // exception leaving it would fail the test.
             Event e = GatewayEvent("door_passed", PassFields("E1", "urn:uuid:e"));
             e.json = "{\"epc\": ";
             return e;
         }()},
    };
    for (const Case& c : refused) {
        Item out;
        EXPECT_FALSE(ItemOf(c.event, out)) << c.what;
    }
}

// Collects the writer's log for failure messages. The mutex allows a line to be added on one
// thread while another reads the text.
struct Lines {
    std::mutex mutex;
    std::string text;
    Writer::Log Log() {
        // The callback holds a pointer to this object, so Lines must outlive the writer. In the
        // fixture it does: the log is a member, the writer a local of the test body.
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex);
            text += line + "\n";
        };
    }
    std::string All() {
        // Returns a copy made under the lock, so the caller's text does not change as more lines
        // arrive.
        const std::lock_guard lock(mutex);
        return text;
    }
};

class BusinessWriter : public ::testing::TestWithParam<Engine> {
  protected:
    Database db{GetParam()};
    Lines log;
};

// The database away: the business events wait in the queue (kept past the reads' bound, up to
// twice it), arrive once each when it is back, and past the hard bound are counted dropped.
TEST_P(BusinessWriter, AwayAndBackEachEventOnceAndDropsCounted) {
    Settings settings = db.WriterSettings("gw1", false);
    // A bound of 40 gives a hard bound of 80 for business events. With batches of 7, emptying the
    // full queue takes several writes.
    settings.queue_items = 40;
    settings.batch_items = 7;
    Writer writer(settings, log.Log());
    // Must be stored before the outage: it takes row number 1, and if it were still queued it
    // would use up a place and shift the drop counts below.
    writer.Publish(GatewayEvent("door_passed", PassFields("E2000000", "urn:uuid:first")));
    ASSERT_TRUE(writer.Flush(30000)) << log.All();

    db.MakeUnavailable();
    // Reads fill the queue to its bound; business events go on to twice it.
    for (int i = 0; i < 60; ++i) {
        Event seen;
        seen.type = "seen";
        seen.reader = "door";
        seen.epc = "E3";
        seen.antenna = 1;
        seen.time_ms = kBase + i;
        writer.Publish(seen);
    }
    // The queue already holds 40 reads, so events 0 to 39 bring it to 80 and the last 10 are
    // dropped. Each EPC is distinct, from E2100000 to E2100049, and doubles as the event id.
    for (int i = 0; i < 50; ++i) {
        const std::string epc = "E2" + std::to_string(100000 + i);
        writer.Publish(
            GatewayEvent("door_passed", PassFields(epc, "urn:uuid:" + epc), kBase + 1000 + i));
    }
    const Stats during = writer.Snapshot();
    EXPECT_EQ(during.dropped_reads, 20u);
    EXPECT_EQ(during.dropped_business, 10u);  // 40 reads + 40 business events: twice the bound
    // The newline in the searched text ends the number, so a count of 100 would not match.
    EXPECT_NE(
        PrometheusText(during).find("velmora_history_dropped_total{what=\"business_events\"} 10\n"),
        std::string::npos);
    db.MakeAvailable();
    ASSERT_TRUE(writer.Flush(60000)) << log.All();

    auto store = db.Open();
    Filter all;
    // Large enough for all 41 rows in one page, since no cursor is followed here.
    all.limit = 1000;
    const auto rows = store->BusinessEvents(all).rows;
    ASSERT_EQ(rows.size(), 1u + 40u);
    std::set<std::string> ids;
    std::set<std::int64_t> numbers;
    for (const BusinessEvent& e : rows) {
        // insert() gives false in second when the id is already in the set, which would mean a row
        // stored twice.
        EXPECT_TRUE(ids.insert(e.event_id).second) << "twice: " << e.event_id;
        numbers.insert(e.id);
        EXPECT_EQ(e.gateway, "gw1");
    }
    // One row from before the outage and 40 after it are numbered 1 to 41. The 40 reads queued
    // ahead of them took none of these numbers.
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 41);
    // The first 40 of the 50 are the ones kept: the queue drops the newest past its bound.
    EXPECT_EQ(rows.front().epc, "E2100039");
    // Counts the event written before the outage as well, 1 + 40, and not the dropped ones.
    EXPECT_EQ(writer.Snapshot().business_written, 41u);
}

INSTANTIATE_TEST_SUITE_P(Engines, BusinessWriter,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

}  // namespace
}  // namespace velmora::gateway::history::test
