// The gateway core against test readers: the tag table through appear, seen and gone, event
// numbering per gateway and per reader, the order of sinks, reopening a reader that does not
// answer, and a lost link.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fake_reader.h"
#include "gateway/gateway.h"
#include "gateway/sse_stream.h"

namespace velmora::gateway {
namespace {

using testing::FakeField;
using testing::FakeOpener;
using namespace std::chrono_literals;

// The mutex covers Publish alone. The tests read events without it, which is sound because they
// call Stop on the gateway first.
struct Recorder : EventSink {
    std::mutex mutex;
    std::vector<Event> events;
    void Publish(const Event& event) override {
        const std::lock_guard lock(mutex);
        events.push_back(event);
    }
};

// Uses the default limit of 30 seconds. In this namespace a bare testing:: means
// velmora::gateway::testing, which is why GoogleTest's names are written ::testing:: throughout.
bool WaitFor(Gateway& gateway, const std::function<bool()>& done) {
    return testing::WaitForGateway(gateway, done);
}

GatewayOptions TwoReaders() {
    GatewayOptions options;
    InventorySettings fast;
    // At the fake's 10 ms a round this is about fifteen missed rounds: long enough to ride out a
    // slow pass, short enough that waiting for a tag to go stays quick.
    fast.gone_after_ms = 150;
    options.readers = {{"door", "fake:door", fast, true, {}},
                       {"shelf", "fake:shelf", fast, true, {}}};
    options.reopen_initial_ms = 10;
    return options;
}

// The two fields are declared before the gateway because its initializer hands them to the opener.
// The gateway is not started here, so a test can place tags and add sinks first.
class GatewayCore : public ::testing::Test {
  protected:
    std::shared_ptr<FakeField> door = std::make_shared<FakeField>();
    std::shared_ptr<FakeField> shelf = std::make_shared<FakeField>();
    Gateway gateway{TwoReaders(), FakeOpener({{"door", door}, {"shelf", shelf}})};
};

TEST_F(GatewayCore, TagsAppearAreCountedMergeAcrossReadersAndGo) {
    door->Place("E20000000000000000000001");
    shelf->Place("E20000000000000000000001");
    shelf->Place("E20000000000000000000002");
    gateway.Start();
    // Waits for several reads as well as both tags, since the checks below need more than a first
    // sighting.
    ASSERT_TRUE(WaitFor(gateway, [&] {
        const auto tags = gateway.Tags({}, true);
        return tags.size() == 2 && tags[0].count >= 4;
    }));
    auto merged = gateway.Tags({}, true);
    EXPECT_EQ(merged[0].epc, "E20000000000000000000001");
    EXPECT_THAT(merged[0].readers, ::testing::UnorderedElementsAre("door", "shelf"));
    // Unmerged, there is one record per reader and tag: one at the door and two on the shelf.
    // Merged, the EPC they share becomes one record.
    EXPECT_EQ(gateway.Tags({}, false).size(), 3u);
    TagFilter only_shelf;
    only_shelf.reader = "shelf";
    EXPECT_EQ(gateway.Tags(only_shelf, false).size(), 2u);
    TagFilter prefix;
    // Stops short of the last digit, where the two EPCs differ, so both match.
    prefix.epc_prefix = "E2000000000000000000000";
    prefix.present_only = true;
    EXPECT_EQ(gateway.Tags(prefix, true).size(), 2u);
    prefix.epc_prefix = "E3";
    EXPECT_TRUE(gateway.Tags(prefix, true).empty());

    const std::uint64_t reads_before = gateway.Reader("shelf").reads;
    EXPECT_GE(reads_before, 2u);
    shelf->Remove("E20000000000000000000002");
    // The record stays in the merged table after the tag goes, with present cleared, so index 1 is
    // still the second EPC.
    ASSERT_TRUE(WaitFor(gateway, [&] {
        const auto tags = gateway.Tags({}, true);
        return !tags[1].present;
    }));
    // The merged record stays present while any reader still has it.
    door->Remove("E20000000000000000000001");
    // Waits on the door's own count, because the merged record does not change to absent while the
    // shelf still reads the tag.
    ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.Reader("door").tags_present == 0; }));
    EXPECT_TRUE(gateway.Tags({}, true)[0].present);
    EXPECT_THAT(gateway.Tags({}, true)[0].readers, ::testing::ElementsAre("shelf"));
}

// Numbers run on two levels. If the door, the shelf and the door again report in turn, their ids
// are 1, 2, 3 and their sequences 1, 1, 2.
TEST_F(GatewayCore, EventsAreNumberedWithoutGapsAndReachEverySinkInOrder) {
    Recorder first, second;
    std::vector<std::string> order;
    gateway.AddSink(&first);
    gateway.AddSink(&second);
    door->Place("E20000000000000000000001");
    shelf->Place("E20000000000000000000002");
    gateway.Start();
    ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.events().LastId() >= 40; }));
    // Stopping first ends publishing, so both recorders hold the same finished list and can be
    // read without their locks.
    gateway.Stop();
    ASSERT_GE(first.events.size(), 40u);
    ASSERT_EQ(first.events.size(), second.events.size());
    std::map<std::string, std::uint64_t> sequence;
    for (std::size_t i = 0; i < first.events.size(); ++i) {
        const Event& event = first.events[i];
        EXPECT_EQ(event.id, i + 1);
        // The map starts a reader at 0, so its first event must carry sequence 1 and a skipped or
        // repeated number fails here.
        EXPECT_EQ(event.sequence, ++sequence[event.reader]) << event.json;
        EXPECT_EQ(second.events[i].json, event.json);
        const auto json = nlohmann::json::parse(event.json);
        EXPECT_EQ(json["id"], event.id);
        EXPECT_EQ(json["type"], event.type);
        EXPECT_EQ(json["reader"], event.reader);
        EXPECT_EQ(json["sequence"], event.sequence);
        // After "20" come eight characters of year, month and day with dashes, then the time with
        // milliseconds, ending in Z for UTC.
        EXPECT_THAT(json["time"].get<std::string>(),
                    ::testing::MatchesRegex("20[0-9-]{8}T[0-9:]{8}\\.[0-9]{3}Z"));
        // The EPC keeps its 24 hex digits, and the antenna bits come out as a list of numbers: the
        // fake's default antenna 1 gives [1].
        if (event.type == "seen" || event.type == "appeared") {
            EXPECT_EQ(json["epc"].get<std::string>().size(), 24u);
            EXPECT_EQ(json["antennas"], nlohmann::json::array({1}));
        }
    }
    // The reader's state is announced before the first tag event.
    EXPECT_EQ(first.events.front().type, "state");
}

TEST(GatewayReopen, AReaderThatDoesNotAnswerIsOpenedAgainUntilItDoes) {
    auto field = std::make_shared<FakeField>();
    // The opener throws no_answer three times and succeeds on the fourth call, which gives three
    // offline states and then connected, and an error count of exactly 3.
    field->failing_opens = 3;
    field->Place("E20000000000000000000009");
    GatewayOptions options;
    options.readers = {{"door", "fake:door", {}, true, {}}};
    options.reopen_initial_ms = 5;
    Gateway gateway(options, FakeOpener({{"door", field}}));
    Recorder states;
    gateway.AddSink(&states);
    gateway.Start();
    // A present tag proves that the fourth open led to a running watch and not just to an open
    // reader.
    ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.Reader("door").tags_present == 1; }));
    gateway.Stop();
    std::vector<std::string> seen;
    for (const Event& event : states.events) {
        if (event.type == "state") seen.push_back(nlohmann::json::parse(event.json)["state"]);
    }
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], "offline");
    EXPECT_EQ(seen[2], "offline");
    EXPECT_EQ(seen[3], "connected");
    EXPECT_EQ(gateway.Reader("door").errors.at("no_answer"), 3u);
}

TEST_F(GatewayCore, ALostLinkIsReportedCallsAreRefusedAndTheReaderComesBack) {
    door->Place("E20000000000000000000001");
    gateway.Start();
    ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.Reader("door").tags_present == 1; }));
    door->Lose();
    // The fake sends Lost and Reconnecting one after the other; waiting for the second state makes
    // sure both have been handled before the call below.
    ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.Reader("door").state == "reconnecting"; }));
    Selector any;
    // Bank 3, word 0, two words, no password. The gateway refuses with its own ReaderUnavailable,
    // and the same call after the link is back returns 2 words, or 4 bytes.
    EXPECT_THROW(gateway.Read("door", any, 3, 0, 2, 0), ReaderUnavailable);
    door->Restore();
    ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.Reader("door").state == "connected"; }));
    EXPECT_EQ(gateway.Read("door", any, 3, 0, 2, 0).size(), 4u);
    // The number comes from the fake reader's own counter, so a 1 shows that the same reader lived
    // through the outage and was not replaced by a newly opened one.
    EXPECT_EQ(gateway.Reader("door").counters.reconnects, 1u);
    // One outage counts as one error: neither the Reconnecting event, which still carries the
    // error text, nor the refused read adds to it.
    EXPECT_EQ(gateway.Reader("door").errors.at("link_closed"), 1u);
}

// On the merged table, a reader in the filter keeps the tags that reader has a record of,
// gone there or not, each merged over every reader (the console's filter means the same).
TEST_F(GatewayCore, TheMergedTablesReaderFilterKeepsEveryTagThatReaderHasARecordOf) {
    door->Place("E20000000000000000000001");
    shelf->Place("E20000000000000000000001");
    shelf->Place("E20000000000000000000002");
    gateway.Start();
    ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.Tags({}, true).size() == 2; }));
    shelf->Remove("E20000000000000000000001");
    // Unmerged and filtered to present tags, the shelf drops from two records to one once the
    // removed tag has been missing for 150 ms.
    ASSERT_TRUE(WaitFor(gateway, [&] {
        TagFilter present_on_shelf;
        present_on_shelf.reader = "shelf";
        present_on_shelf.present_only = true;
        return gateway.Tags(present_on_shelf, false).size() == 1;
    }));
    TagFilter of_shelf;
    of_shelf.reader = "shelf";
    const auto merged = gateway.Tags(of_shelf, true);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].epc, "E20000000000000000000001");
    EXPECT_EQ(merged[0].readers, std::vector<std::string>{"door"});  // present at the door only
    TagFilter of_door;
    of_door.reader = "door";
    // The door has read the first EPC alone, so the shelf's second tag must not show up under its
    // filter.
    EXPECT_EQ(gateway.Tags(of_door, true).size(), 1u);
}

TEST_F(GatewayCore, StoppingInventoryReportsEveryTagGone) {
    door->Place("E20000000000000000000001");
    door->Place("E20000000000000000000002");
    gateway.Start();
    ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.Reader("door").tags_present == 2; }));
    // The checks below do not wait, so StopInventory must have marked the tags gone and published
    // their events by the time it returns.
    gateway.StopInventory("door");
    EXPECT_FALSE(gateway.Reader("door").inventory);
    EXPECT_EQ(gateway.Reader("door").tags_present, 0u);
    // Asking for what follows LastId - 2 yields the last two events. The shelf has no tags, so its
    // watch adds no tag events between or after them.
    const auto batch = gateway.events().After(gateway.events().LastId() - 2, 10);
    ASSERT_EQ(batch.events.size(), 2u);
    EXPECT_EQ(batch.events[0]->event.type, "gone");
    EXPECT_EQ(batch.events[1]->event.type, "gone");
    // Inventory can start again on the same reader, and the tags still in the field are found
    // anew.
    gateway.StartInventory("door");
    ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.Reader("door").tags_present == 2; }));
}

TEST(EventRingTest, AClientBehindTheRingIsToldHowManyEventsItLost) {
    // Room for four events, so after ten the ring holds ids 7 to 10.
    EventRing ring(4);
    for (std::uint64_t id = 1; id <= 10; ++id)
        ring.Publish(Event{id, "door", id, "state", 0, "{}"});
    auto batch = ring.After(2, 100);
    EXPECT_EQ(batch.missed, 4u);  // 3..6 are gone; 7..10 remain
    ASSERT_EQ(batch.events.size(), 4u);
    EXPECT_EQ(batch.events.front()->event.id, 7u);
    // Events 9 and 10 are both waiting, but the limit of 1 returns the older one; a client pages
    // forward from there without loss.
    batch = ring.After(8, 1);
    EXPECT_EQ(batch.missed, 0u);
    ASSERT_EQ(batch.events.size(), 1u);
    EXPECT_EQ(batch.events.front()->event.id, 9u);
    // A client that has the newest id gets an empty batch.
    EXPECT_TRUE(ring.After(10, 5).events.empty());
}

TEST(SseStreamTest, SeenEventsAreSummedPerIntervalAndOthersPassAtOnce) {
    EventRing ring(100);
    auto add = [&](std::uint64_t id, const std::string& type, const std::string& epc) {
        // The EPC, rssi 180 and antenna 2 travel beside the event, since the JSON text here holds
        // just the id. The summary's antenna checked below comes from these.
        ring.Add(
            {Event{id, "door", id, type, 0, "{\"id\":" + std::to_string(id) + "}"}, epc, 180, 2});
    };
    StreamOptions options;
    options.summary_ms = 100;
    SseStream stream(ring, options);
    add(1, "appeared", "AA");
    add(2, "seen", "AA");
    add(3, "seen", "AA");
    add(4, "seen", "BB");
    std::uint64_t dropped = 0;
    // With no time to wait, the appeared event comes out alone and the three seen events are held
    // back for the summary.
    const std::string first = stream.Next(0ms, dropped);
    EXPECT_EQ(first, "id: 1\nevent: appeared\ndata: {\"id\":1}\n\n");
    const std::string summary = stream.Next(1s, dropped);
    // The summary takes id 4, the last event it covers, so a client that resumes from it does not
    // get those reads again.
    ASSERT_THAT(summary, ::testing::StartsWith("id: 4\nevent: summary\ndata: "));
    const auto json = nlohmann::json::parse(summary.substr(summary.find("data: ") + 6));
    // Two reads of AA and one of BB make 3 for the door, while the tags are listed separately with
    // their own counts.
    EXPECT_EQ(json["reads"]["door"], 3);
    ASSERT_EQ(json["tags"].size(), 2u);
    EXPECT_EQ(json["tags"][0]["epc"], "AA");
    EXPECT_EQ(json["tags"][0]["count"], 2);
    EXPECT_EQ(json["tags"][1]["antenna"], 2);
    EXPECT_EQ(dropped, 0u);
}

TEST(SseStreamTest, ResumesAfterTheLastEventIdAndReportsWhatFellOut) {
    EventRing ring(3);
    for (std::uint64_t id = 1; id <= 6; ++id) {
        ring.Add({Event{id, "door", id, "gone", 0, "{}"}, "AA", 0, 0});
    }
    StreamOptions resume;
    resume.summary_ms = 0;
    // The ring of three holds ids 4 to 6, so a client that last saw 5 has missed nothing and gets
    // 6 alone.
    resume.after = 5;
    SseStream recent(ring, resume);
    std::uint64_t dropped = 0;
    EXPECT_EQ(recent.Next(0ms, dropped), "id: 6\nevent: gone\ndata: {}\n\n");
    // After id 1 the client still needs 2 and 3, which have left the ring: missed is 2, the
    // dropped event carries id 3, and 4 to 6 follow in the same text.
    resume.after = 1;
    SseStream late(ring, resume);
    const std::string text = late.Next(0ms, dropped);
    // The dropped event carries the id of the last event it stands for, and its time.
    EXPECT_THAT(text, ::testing::StartsWith("id: 3\nevent: dropped\ndata: {\"id\":3,"
                                            "\"type\":\"dropped\",\"time\":\""));
    EXPECT_THAT(text, ::testing::HasSubstr("\"missed\":2,\"reset\":false}\n\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("id: 4\n"));
    EXPECT_THAT(text, ::testing::EndsWith("id: 6\nevent: gone\ndata: {}\n\n"));
    // Both streams add to this one counter; the first had nothing to add, so the 2 is from the
    // late one.
    EXPECT_EQ(dropped, 2u);
}

// The types a client names decide what comes: no summaries unless it asks for them,
// "dropped" accepted (and sent whether named or not).
TEST(SseStreamTest, TypesDecideWhatComesAndDroppedAlwaysComes) {
    struct Case {
        std::set<std::string> types;
        bool summaries;
    };
    // An empty set means no filter, so summaries come. The second case names dropped to show that
    // it is accepted and does not bring summaries with it.
    const Case cases[] = {
        {{"gone"}, false}, {{"appeared", "dropped"}, false}, {{"summary"}, true}, {{}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.types));
        // Two places for four events: resuming after 0 loses ids 1 and 2, so each case must begin
        // with a dropped event of id 2, even where that type is not named.
        EventRing ring(2);
        StreamOptions options;
        options.summary_ms = 100;
        options.types = c.types;
        options.after = 0;
        for (std::uint64_t id = 1; id <= 4; ++id)
            ring.Add({Event{id, "door", id, "seen", 0, "{}"}, "AA", 0, 0});
        SseStream stream(ring, options);
        std::uint64_t dropped = 0;
        std::string text;
        // Room for three summary intervals of 100 ms, so a summary that is due has time to arrive
        // and one that is not wanted has time to show up wrongly.
        const auto until = std::chrono::steady_clock::now() + 350ms;
        while (std::chrono::steady_clock::now() < until)
            text += stream.Next(100ms, dropped);
        EXPECT_THAT(text, ::testing::StartsWith("id: 2\nevent: dropped\n"));
        EXPECT_EQ(text.find("event: summary") != std::string::npos, c.summaries) << text;
        EXPECT_TRUE(IsStreamType("dropped"));
    }
}

// A Last-Event-ID that is not one of this run's (an earlier run's, or one not given yet)
// gets a dropped event with reset: true, then this run's events; never silence.
TEST(SseStreamTest, AnIdThatIsNotOfThisRunGetsAReset) {
    EventRing ring(100, 5001);  // this run's ids start at 5001
    for (std::uint64_t id = 5001; id <= 5003; ++id)
        ring.Add({Event{id, "door", id, "gone", 0, "{}"}, "AA", 0, 0});
    struct Case {
        std::uint64_t after;
        bool reset;
        const char* then;  // the first event after the reset, "" for none yet
    };
    // The valid positions run from 5000, just before the first event, up to 5003. 17 lies below
    // and 999999 above, so both get a reset. 0 stands for a client with no position yet and starts
    // at the first event without one.
    const Case cases[] = {{0, false, "id: 5001\nevent: gone"},
                          {17, true, "id: 5001\nevent: gone"},
                          {5000, false, "id: 5001\nevent: gone"},
                          {5002, false, "id: 5003\nevent: gone"},
                          {999999, true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        StreamOptions options;
        options.summary_ms = 0;
        options.after = c.after;
        SseStream stream(ring, options);
        std::uint64_t dropped = 0;
        const std::string text = stream.Next(0ms, dropped);
        EXPECT_EQ(text.find("\"reset\":true") != std::string::npos, c.reset) << text;
        if (c.reset) {
            EXPECT_THAT(text, ::testing::StartsWith("id: "));
        }
        if (*c.then != '\0') {
            EXPECT_THAT(text, ::testing::HasSubstr(c.then));
        } else {
            EXPECT_EQ(text.find("event: gone"), std::string::npos);
        }
        // A reset is not counted as loss, because the ring cannot tell how many events a foreign
        // id stands for.
        EXPECT_EQ(dropped, 0u);
    }
}

// An open that fails for a reason time mends (no answer, refused, busy) is tried again; one that
// no retry mends (a malformed URI, a link this build lacks) is said once and left.
TEST(GatewayOpens, OnlyFailuresThatTimeMayMendAreTriedAgain) {
    struct Case {
        const char* kind;
        bool again;
    };
    const Case cases[] = {{"no_answer", true},
                          {"link_closed", true},
                          {"busy", true},
                          {"uri", false},
                          {"unsupported", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Shared with the opener, which the gateway keeps and calls while the test reads the
        // count; hence the atomic behind a shared_ptr.
        auto opens = std::make_shared<std::atomic<int>>(0);
        GatewayOptions options;
        options.readers = {{"door", "x:", {}, true, {}}};
        options.reopen_initial_ms = 5;
        // Equal to the initial delay, so the wait between opens does not grow. That is what makes
        // 100 ms enough for twenty retries below.
        options.reopen_max_ms = 5;
        const std::string kind = c.kind;
        Gateway gateway(options, [opens, kind](const std::string&) -> std::unique_ptr<ReaderPort> {
            ++*opens;
            throw ReaderFailure(kind, "cannot open");
        });
        gateway.Start();
        // Offline is reached in both kinds of case after the first failure; the number of opens
        // afterwards tells them apart.
        ASSERT_TRUE(WaitFor(gateway, [&] { return gateway.Reader("door").state == "offline"; }));
        if (c.again) {
            EXPECT_TRUE(WaitFor(gateway, [&] { return *opens >= 3; }));
        } else {
            std::this_thread::sleep_for(100ms);  // ample for twenty retries, were there any
            EXPECT_EQ(*opens, 1);
            EXPECT_THAT(gateway.Reader("door").error_message,
                        ::testing::HasSubstr("not tried again"));
        }
        // Checks the rule by itself too, so that a failure shows whether the rule or its use in
        // the gateway is at fault.
        EXPECT_EQ(RetryOpen(c.kind), c.again);
        gateway.Stop();
    }
}

// velmora serve numbers events from its start time: a second run's ids are above the first's.
TEST(GatewayIds, ARestartedGatewayNumbersAboveTheLastRun) {
    std::uint64_t last_of_first = 0;
    for (int run = 0; run < 2; ++run) {
        // Each run gets a new field and gateway, so nothing but the first id taken from the clock
        // can put the second run above the first.
        auto field = std::make_shared<FakeField>();
        field->Place("E20000000000000000000001");
        GatewayOptions options;
        options.readers = {{"door", "fake:door", {}, true, {}}};
        options.first_event_id = FirstEventIdNow();
        Gateway gateway(options, FakeOpener({{"door", field}}));
        gateway.Start();
        // Six events or more, so that the first run uses up several ids before the second takes
        // its starting point.
        ASSERT_TRUE(WaitFor(
            gateway, [&] { return gateway.events().LastId() >= options.first_event_id + 5; }));
        gateway.Stop();
        if (run == 0) {
            last_of_first = gateway.events().LastId();
        } else {
            EXPECT_GT(gateway.events().FirstId(), last_of_first);
        }
        // The metric must count events from zero. The space before and the line end after allow
        // six digits at most, which an id taken from the clock would exceed.
        EXPECT_THAT(gateway.Metrics(),
                    ::testing::ContainsRegex("velmora_gateway_events_total [0-9]{1,6}\n"));
    }
}

}  // namespace
}  // namespace velmora::gateway
