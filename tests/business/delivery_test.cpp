// The HTTP outputs against a receiver of the test's own: signed batches, the receiver away for
// 30 s and back (every event arrives, in order per reader, a repeat carries the same id; with a
// spool, also across a restart of the output while the receiver is away), a refused batch, the
// memory bound.
#include "gateway/business/delivery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "gateway/business/epcis.h"
#include "gateway/business/formats.h"
#include "receiver.h"

namespace velmora::gateway::business {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kSecret = "the receiver's secret";
const std::vector<std::string> kReaders = {"dock", "gate", "yard"};

spool::Record EventOf(const std::string& reader, int sequence) {
    const json event = {{"type", "door_passed"},
                        {"reader", reader},
                        {"sequence", sequence},
                        {"event_id", EventId(reader + "|" + std::to_string(sequence))}};
    spool::Record record;
    record.key = reader;
    record.sequence = static_cast<std::uint64_t>(sequence);
    record.kind = "door_passed";
    record.bytes = event.dump();
    return record;
}

struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    bool Has(const std::string& text) {
        const std::lock_guard lock(mutex);
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

DeliveryOptions Options(const test::Receiver& receiver, const std::string& spool = "") {
    DeliveryOptions options;
    options.name = "webhook 1";
    options.url = receiver.Url("/hook");
    options.batch_events = 25;
    options.batch_ms = 20;
    options.retry_initial_ms = 100;
    options.retry_max_ms = 2000;
    options.spool_dir = spool;
    options.stop_ms = 500;
    return options;
}

BatchFormatter Signed() {
    return [](const std::vector<spool::Record>& batch) {
        return WebhookRequest(batch, kSecret, "X-Velmora-Signature");
    };
}

// What the receiver got: every body's signature checked, the events in arrival order.
std::vector<json> Events(const std::vector<test::Received>& received) {
    std::vector<json> events;
    for (const test::Received& r : received) {
        const auto signature = r.headers.find("X-Velmora-Signature");
        EXPECT_NE(signature, r.headers.end());
        if (signature == r.headers.end()) continue;
        EXPECT_EQ(signature->second, "sha256=" + HmacSha256Hex(kSecret, r.body)) << r.body;
        const json body = json::parse(r.body);
        for (const json& event : body["events"])
            events.push_back(event);
    }
    return events;
}

// Per reader, every sequence 1..count arrived; the first copies in order; each repeat carries
// the id of its first copy.
void ExpectEveryEventInOrder(const std::vector<json>& events, int count) {
    std::map<std::string, int> last;
    std::map<std::pair<std::string, int>, std::string> ids;
    std::size_t repeats = 0;
    for (const json& event : events) {
        const std::string reader = event["reader"];
        const int sequence = event["sequence"];
        const auto [at, fresh] = ids.emplace(std::pair{reader, sequence}, event["event_id"]);
        if (!fresh) {
            ++repeats;
            EXPECT_EQ(at->second, event["event_id"]) << reader << " " << sequence;
            continue;
        }
        EXPECT_EQ(sequence, last[reader] + 1) << reader << ": out of order or a gap";
        last[reader] = sequence;
    }
    for (const std::string& reader : kReaders)
        EXPECT_EQ(last[reader], count) << reader;
    std::cout << events.size() << " events received, " << repeats << " of them repeats\n";
}

class ReceiverAway : public ::testing::TestWithParam<bool> {};

TEST_P(ReceiverAway, ThirtySecondsAwayAndBackEveryEventArrivesInOrderPerReader) {
    const bool spooled = GetParam();
    const std::string dir =
        (fs::temp_directory_path() / ("velmora-delivery-" + std::to_string(::getpid()))).string();
    fs::remove_all(dir);
    test::Receiver receiver;
    Log log;
    auto delivery =
        std::make_unique<Delivery>(Options(receiver, spooled ? dir : ""), Signed(), log.Sink());
    int sequence = 0;
    const auto produce = [&](std::chrono::milliseconds length) {
        const auto until = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < until) {
            ++sequence;
            for (const std::string& reader : kReaders)
                delivery->Push(EventOf(reader, sequence));
            std::this_thread::sleep_for(20ms);
        }
    };
    produce(2s);
    ASSERT_TRUE(
        receiver.WaitFor([&](const auto& r) { return Events(r).size() >= 3u * 50; }, 10000));
    receiver.Down();
    produce(15s);
    EXPECT_TRUE(delivery->Snapshot().failing);
    EXPECT_GT(delivery->Snapshot().failures, 0u);
    EXPECT_GT(delivery->Snapshot().waiting, 0u);
    if (spooled) {
        // The gateway restarts while the receiver is away: the spool keeps what waits.
        delivery.reset();
        delivery = std::make_unique<Delivery>(Options(receiver, dir), Signed(), log.Sink());
    }
    produce(15s);
    receiver.Up();
    produce(2s);
    const int count = sequence;
    ASSERT_TRUE(receiver.WaitFor(
        [&](const auto& r) {
            std::map<std::string, int> seen;
            for (const json& e : Events(r))
                seen[e["reader"]] = std::max(seen[e["reader"]], e["sequence"].get<int>());
            return seen["dock"] == count && seen["gate"] == count && seen["yard"] == count;
        },
        30000));
    ExpectEveryEventInOrder(Events(receiver.All()), count);
    const DeliveryStats stats = delivery->Snapshot();
    EXPECT_FALSE(stats.failing);
    EXPECT_EQ(stats.dropped, 0u);
    EXPECT_TRUE(log.Has("POST " + receiver.Url("/hook") + " failed"));
    EXPECT_TRUE(log.Has("takes events again"));
    delivery.reset();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndSpool, ReceiverAway, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Spool" : "Memory"; });

TEST(Delivery, ABatchTheReceiverRefusesIsCountedAndNotSentAgain) {
    test::Receiver receiver;
    receiver.AnswerWith(400);
    Log log;
    Delivery delivery(Options(receiver), Signed(), log.Sink());
    delivery.Push(EventOf("dock", 1));
    ASSERT_TRUE(receiver.WaitFor([](const auto& r) { return !r.empty(); }, 10000));
    ASSERT_TRUE(
        receiver.WaitFor([&](const auto&) { return delivery.Snapshot().rejected == 1; }, 10000));
    receiver.AnswerWith(200);
    delivery.Push(EventOf("dock", 2));
    ASSERT_TRUE(receiver.WaitFor([](const auto& r) { return r.size() == 2; }, 10000));
    const auto all = receiver.All();
    EXPECT_EQ(json::parse(all[1].body)["events"][0]["sequence"], 2);
    EXPECT_TRUE(log.Has("refused a batch of 1 events"));
    EXPECT_EQ(delivery.Snapshot().delivered, 1u);
}

TEST(Delivery, PastTheMemoryBoundTheOldestAreDroppedAndCounted) {
    test::Receiver receiver;
    receiver.Down();
    Log log;
    DeliveryOptions options = Options(receiver);
    options.queue_events = 5;
    options.batch_events = 2;
    Delivery delivery(options, Signed(), log.Sink());
    for (int i = 1; i <= 20; ++i)
        delivery.Push(EventOf("dock", i));
    // At most one batch (2) in flight and 5 waiting: 13 or more are dropped.
    const DeliveryStats stats = delivery.Snapshot();
    EXPECT_GE(stats.dropped, 13u);
    EXPECT_EQ(stats.dropped + stats.waiting, 20u);
}

TEST(Delivery, AUrlIsCheckedBeforeAnythingStarts) {
    EXPECT_THROW(ParseHttpUrl("ftp://x/"), std::invalid_argument);
    EXPECT_THROW(ParseHttpUrl("http://"), std::invalid_argument);
    EXPECT_THROW(ParseHttpUrl("http://host:99999/"), std::invalid_argument);
    const UrlParts parts = ParseHttpUrl("https://repo.example:8443/epcis/capture");
    EXPECT_TRUE(parts.https);
    EXPECT_EQ(parts.origin, "https://repo.example:8443");
    EXPECT_EQ(parts.path, "/epcis/capture");
    EXPECT_EQ(ParseHttpUrl("http://127.0.0.1:9").path, "/");
}

}  // namespace
}  // namespace velmora::gateway::business
