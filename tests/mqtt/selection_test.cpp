// Choosing what goes out to a real broker: event types and EPC lists let through what they name
// and nothing else, summaries stand for the reads of an interval, batches carry every event of a
// round once, and what a stop leaves undelivered is counted and logged.
#include "gateway/mqtt/selection.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "gateway/mqtt/publisher.h"
#include "tests/mqtt/broker.h"
#include "tests/mqtt/publisher_fixture.h"
#include "tests/mqtt/subscriber.h"
#include "tests/mqtt/test_events.h"

namespace velmora::gateway::mqtt {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Broker;
using test::MakeEvent;
using test::Message;
using test::Range;
using test::Subscriber;

using Log = test::LogLines;

using test::OptionsFor;

// Polls the publisher's counters every 5 ms for up to 10 s. The count is of messages the broker
// has acknowledged, not of events: a batch of 25 events adds one. More than the number asked for
// passes too, so a test that needs an exact number must check it separately.
bool Acknowledged(const Publisher& publisher, std::uint64_t messages) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (publisher.Snapshot().acknowledged < messages) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The events of a message: the object itself or the batch's elements.
std::vector<json> EventsOf(const Message& message) {
    // A batch is a JSON array and a single event an object, so callers can loop over both alike. A
    // payload that is not JSON throws here and fails the test.
    const json payload = json::parse(message.payload);
    if (payload.is_array()) return payload.get<std::vector<json>>();
    return {payload};
}

TEST(Selection, ChosenTypesAndTagsReachTheBrokerAndNothingElse) {
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker.port(), "velmora/door-1/#");
    auto options = OptionsFor(broker);
    // The type is a filter of its own: "gone" carries an EPC and "reader-business" resembles no
    // listed type, and both must stay out.
    options.events = {"seen", "state"};
    // MakeEvent's EPC ends in the sequence number in hex: 0x10-0x1F match the prefix.
    options.include = {"e2000000000000000000001*"};
    // The include prefix leaves 16 to 20 of the twenty reads, and this takes out 18 (0x12), so an
    // exclusion wins over an inclusion. The include pattern is in lower case while the EPCs are in
    // upper case, so matching must ignore case.
    options.exclude = {"E20000000000000000000012"};
    Log log;
    Publisher publisher(Resolve(options), log.Sink());
    for (std::uint64_t n = 1; n <= 20; ++n)
        publisher.Publish(MakeEvent("r1", n, n));
    publisher.Publish(MakeEvent("r1", 21, 21, "gone"));
    publisher.Publish(MakeEvent("r1", 22, 22, "state"));
    publisher.Publish(MakeEvent("r1", 23, 23, "reader-business"));  // a type of its own
    // Four reads (16, 17, 19, 20) and the state event 22, which has no EPC and so must not be held
    // back by the tag lists.
    ASSERT_TRUE(Acknowledged(publisher, 5));
    // The broker's acknowledgement to the publisher does not mean the subscriber has the message
    // yet. The state event is the last one let through, so once it is here the reads before it are
    // too. The topic is compared first because the retained state messages arrive under the same
    // filter, and at() throws on a missing key.
    ASSERT_TRUE(subscriber.WaitFor([](const auto& all) {
        return std::any_of(all.begin(), all.end(), [](const Message& m) {
            return m.topic == "velmora/door-1/r1/events" &&
                   json::parse(m.payload).at("type") == "state";
        });
    }));
    publisher.Stop();
    std::vector<std::uint64_t> sequences;
    for (const auto& message : subscriber.On("velmora/door-1/r1/events")) {
        for (const auto& event : EventsOf(message))
            sequences.push_back(event.at("sequence"));
    }
    EXPECT_EQ(sequences, (std::vector<std::uint64_t>{16, 17, 19, 20, 22}));
    // The 18 are reads 1 to 15, the excluded 18, "gone" and "reader-business".
    EXPECT_EQ(publisher.Snapshot().filtered, 23u - 5u);
}

TEST(Selection, SummariesStandForTheReadsOfEachTagInAnInterval) {
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker.port(), "velmora/door-1/+/events");
    auto options = OptionsFor(broker);
    options.summary_ms = 200;
    Log log;
    Publisher publisher(Resolve(options), log.Sink());
    ASSERT_TRUE(Acknowledged(publisher, 0));
    // The reads start once the publisher is connected, or after 10 s at the latest.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!publisher.Snapshot().connected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    std::uint64_t id = 0;
    // Three tags read 40 times each (MakeEvent names the tag by the sequence, so the tag's
    // EPC is set here).
    for (int round = 0; round < 40; ++round) {
        for (int tag = 0; tag < 3; ++tag) {
            ++id;
            Event event = MakeEvent("r1", id, id);
            // MakeEvent writes the EPC and the RSSI only into the JSON text, so the text is
            // parsed, changed and written back. The sequence still runs from 1 to 120 across the
            // three tags.
            json body = json::parse(event.json);
            body["epc"] = "E2000000000000000000000" + std::to_string(tag);
            body["rssi"] = -60 + tag;
            event.json = body.dump();
            publisher.Publish(event);
        }
    }
    publisher.Stop();  // the last interval's summaries go before the disconnect
    // Adds up the reads the summaries stand for; a message without that field counts as 0.
    const auto total = [](const std::vector<Message>& all) {
        std::uint64_t sum = 0;
        for (const auto& message : all)
            sum += json::parse(message.payload).value("reads", 0ull);
        return sum;
    };
    // Waits for the sum, 3 tags of 40 reads, and not for a number of messages, because that
    // depends on where the interval borders fall among the reads.
    ASSERT_TRUE(subscriber.WaitFor([&](const auto& all) { return total(all) >= 120; }));
    std::map<std::string, std::uint64_t> reads;
    for (const auto& message : subscriber.Messages()) {
        const json event = json::parse(message.payload);
        ASSERT_EQ(event.at("type"), "summary") << message.payload;
        // A tag whose reads span a border has several summaries, for example 25 and 15, so they
        // are added per EPC before the comparison with 40.
        reads[event.at("epc")] += event.at("reads").get<std::uint64_t>();
        EXPECT_EQ(event.at("interval_ms"), 200);
        EXPECT_TRUE(event.contains("rssi_max"));
    }
    EXPECT_EQ(reads, (std::map<std::string, std::uint64_t>{{"E20000000000000000000000", 40},
                                                           {"E20000000000000000000001", 40},
                                                           {"E20000000000000000000002", 40}}));
    // The reads are published without a pause, so they should touch few 200 ms intervals. Three
    // intervals of three tags allow 9 messages, far below the 120 reads.
    EXPECT_LE(subscriber.Messages().size(), 3u * 3u);  // one per tag per interval, not per read
}

TEST(Selection, BatchesCarryEveryEventOfARoundOnce) {
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker.port(), "velmora/door-1/#");
    auto options = OptionsFor(broker);
    options.batch = true;
    // Above the 25 events of a round, so it is RoundDone that closes each batch and not this
    // bound.
    options.batch_events = 30;
    Log log;
    Publisher publisher(Resolve(options), log.Sink());
    std::uint64_t id = 0;
    for (std::uint64_t n = 1; n <= 100; ++n) {
        for (const char* reader : {"r1", "r2"}) {
            publisher.Publish(MakeEvent(reader, n, ++id));
            // Rounds end at 25, 50, 75 and 100 for each reader, which gives the 8 batches. The
            // readers' events alternate, so their batches have to be collected separately.
            if (n % 25 == 0) publisher.RoundDone(reader);
        }
    }
    publisher.Publish(MakeEvent("r1", 101, ++id, "state"));
    // Rounds of 25 under a bound of 30: one message per reader and round, and the state alone.
    ASSERT_TRUE(Acknowledged(publisher, 9));
    // Until the 201 events are in: the gateway's and the reader's state messages come on other
    // topics, and in no fixed order with the events.
    ASSERT_TRUE(subscriber.WaitFor([](const auto& all) {
        std::size_t events = 0;
        for (const auto& message : all) {
            if (message.topic.find("/state") == std::string::npos)
                events += EventsOf(message).size();
        }
        return events >= 201;
    }));
    publisher.Stop();
    std::map<std::string, std::vector<std::uint64_t>> sequences;
    std::size_t batches = 0;
    for (const auto& message : subscriber.Messages()) {
        if (message.topic.find("/batch") != std::string::npos) {
            ++batches;
            ASSERT_TRUE(json::parse(message.payload).is_array());
            // 22 characters are "velmora/door-1/" (15), the reader's name (2) and "/batc" (5): the
            // batch must be on the topic of the reader whose events it holds.
            EXPECT_EQ(message.topic.substr(0, 22),
                      "velmora/door-1/" + std::string(EventsOf(message)[0].at("reader")) + "/batc");
        }
        // The reader's state topic repeats the state event; counting it would put 101 into r1's
        // list twice.
        if (message.topic.find("/state") != std::string::npos) continue;
        for (const auto& event : EventsOf(message))
            sequences[event.at("reader")].push_back(event.at("sequence"));
    }
    EXPECT_EQ(batches, 8u);
    // Comparing whole lists checks for gaps, repeats and order at once. The state event, 101, must
    // come after r1's last batch.
    EXPECT_EQ(sequences["r1"], Range(1, 101));
    EXPECT_EQ(sequences["r2"], Range(1, 100));
}

TEST(Selection, EventsLeftAtStopAreCountedAndLogged) {
    PublisherOptions options;
    options.url = "mqtt://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());  // no broker
    options.gateway_id = "door-1";
    options.reconnect_min_ms = 50;
    options.reconnect_max_ms = 200;
    Log log;
    Publisher publisher(Resolve(options), log.Sink());
    for (std::uint64_t n = 1; n <= 50; ++n)
        publisher.Publish(MakeEvent("r1", n, n));
    // Nothing listens on the port, so all 50 events are still waiting here. They must count as
    // dropped at the stop, not under the queue, the spool or a refusal.
    publisher.Stop(0);
    EXPECT_EQ(publisher.Snapshot().dropped_stop, 50u);
    EXPECT_NE(log.First("stopped with 50 events not delivered"), "");
    EXPECT_NE(
        log.First("dropped 50 events since the start (queue 0, spool 0, refused 0, at stop 50)"),
        "");
}

TEST(Selection, BadChoicesAreOneLineNamingTheOption) {
    struct Case {
        std::function<void(PublisherOptions&)> set;
        std::string says;
    };
    // Each case spoils one setting of otherwise valid options, so the error can only come from
    // that one. In the first, "seen" is a valid type and the message must name "reads" alone.
    for (const auto& c : std::vector<Case>{
             {[](PublisherOptions& o) {
                  o.events = {"seen", "reads"};
              },
              "--mqtt-events 'reads'"},
             {[](PublisherOptions& o) { o.include = {"E2*0"}; }, "--mqtt-include 'E2*0'"},
             {[](PublisherOptions& o) { o.exclude = {""}; }, "--mqtt-exclude"},
             {[](PublisherOptions& o) { o.events = {"summary"}; }, "needs --mqtt-summary-ms"},
             {[](PublisherOptions& o) { o.batch_events = 0; }, "--mqtt-batch-events"},
         }) {
        PublisherOptions options;
        options.url = "mqtt://127.0.0.1:1883";
        c.set(options);
        try {
            // Resolve has to throw by itself, before a Publisher exists. If it returns, the
            // failure is recorded and the remaining cases still run.
            Resolve(options);
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const OptionError& error) {
            // Only the part naming the option is compared, so the rest of the message may be
            // reworded freely.
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace velmora::gateway::mqtt
