// The publisher against a real broker (mosquitto started by the test): events arrive with their
// schema and in order, the retained states, the last will, a broker that goes away and comes
// back, a gateway restarted with a spool, logins, and the one line a failure gives.
#include "gateway/mqtt/publisher.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/mqtt/broker.h"
#include "tests/mqtt/child.h"
#include "tests/mqtt/publisher_fixture.h"
#include "tests/mqtt/subscriber.h"
#include "tests/mqtt/test_events.h"

namespace velmora::gateway::mqtt {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Broker;
using test::Message;
using test::Range;
using test::Subscriber;

using Lines = test::LogLines;

using test::OptionsFor;

// Waits up to 10 s until the publisher's counters satisfy pred; whether they did.
bool WaitUntil(const Publisher& publisher, const std::function<bool(const Stats&)>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pred(publisher.Snapshot())) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Each reader's sequence numbers in the order of their first arrival (QoS 1 may repeat one).
std::map<std::string, std::vector<std::uint64_t>> FirstArrivals(const std::vector<Message>& all) {
    std::map<std::string, std::vector<std::uint64_t>> sequences;
    std::map<std::string, std::set<std::uint64_t>> seen;
    for (const auto& message : all) {
        if (message.topic.size() < 7 ||
            message.topic.substr(message.topic.size() - 7) != "/events") {
            continue;
        }
        const json event = json::parse(message.payload);
        const std::string reader = event.at("reader");
        const std::uint64_t sequence = event.at("sequence");
        if (seen[reader].insert(sequence).second) sequences[reader].push_back(sequence);
    }
    return sequences;
}

// Waits until every reader of the list has all sequences 1..last.
bool AllArrived(Subscriber& subscriber, const std::vector<std::string>& readers, std::uint64_t last,
                std::chrono::milliseconds within = 15s) {
    return subscriber.WaitFor(
        [&](const std::vector<Message>& all) {
            if (all.size() < readers.size() * last) return false;  // cheap, before parsing
            const auto arrivals = FirstArrivals(all);
            for (const auto& reader : readers) {
                const auto found = arrivals.find(reader);
                if (found == arrivals.end() || found->second.size() < last) return false;
            }
            return true;
        },
        within);
}

bool Has(Subscriber& subscriber, const std::string& topic, const std::string& state,
         std::chrono::milliseconds within = 10s) {
    return subscriber.WaitFor(
        [&](const std::vector<Message>& all) {
            for (const auto& message : all) {
                if (message.topic == topic &&
                    json::parse(message.payload).value("state", "") == state) {
                    return true;
                }
            }
            return false;
        },
        within);
}

TEST(Publisher, EventsArriveWithTheirSchemaInOrderAndTheStatesAreRetained) {
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker.port(), "site/a/#");
    Lines lines;
    auto options = OptionsFor(broker);
    options.prefix = "site/a";
    // The retained reader state gets the reader's information from the gateway.
    GatewayHooks hooks;
    hooks.reader_state = [](const Event& event) {
        json state = json::parse(event.json);
        state["info"] = {{"model", "simulated"}};
        return state.dump();
    };
    Publisher publisher(Resolve(options), lines.Sink(), hooks);

    std::uint64_t id = 1;
    publisher.Publish(test::MakeEvent("dock", 1, id++, "state"));
    for (std::uint64_t n = 2; n <= 300; ++n) {
        publisher.Publish(test::MakeEvent("dock", n, id++));
        publisher.Publish(test::MakeEvent("gate/2", n - 1, id++));
    }
    ASSERT_TRUE(AllArrived(subscriber, {"dock", "gate/2"}, 299));
    const auto arrivals = FirstArrivals(subscriber.Messages());
    EXPECT_EQ(arrivals.at("dock"), Range(1, 300));
    EXPECT_EQ(arrivals.at("gate/2"), Range(1, 299));

    // The payload is the event's JSON as the gateway made it, on the reader's own topic.
    const auto dock = subscriber.On("site/a/door-1/dock/events");
    ASSERT_FALSE(dock.empty());
    const json first = json::parse(dock.front().payload);
    EXPECT_EQ(first.at("type"), "state");
    EXPECT_EQ(first.at("sequence"), 1);
    EXPECT_FALSE(first.contains("info"));  // the events carry the event as it is
    EXPECT_TRUE(first.at("time_ms").is_number_integer());
    EXPECT_FALSE(dock.front().retained);
    EXPECT_FALSE(subscriber.On("site/a/door-1/gate%2F2/events").empty());

    // Someone subscribing later gets the retained states: the gateway online, the reader's last.
    Subscriber late(broker.port(), "site/a/door-1/+/state");
    Subscriber late_gateway(broker.port(), "site/a/door-1/state");
    ASSERT_TRUE(Has(late_gateway, "site/a/door-1/state", "online"));
    const auto gateway_state = late_gateway.On("site/a/door-1/state");
    EXPECT_TRUE(gateway_state.front().retained);
    EXPECT_EQ(json::parse(gateway_state.front().payload).at("gateway"), "door-1");
    ASSERT_TRUE(Has(late, "site/a/door-1/dock/state", "connected"));
    const auto reader_state = late.On("site/a/door-1/dock/state");
    EXPECT_TRUE(reader_state.front().retained);
    EXPECT_EQ(json::parse(reader_state.front().payload).at("info").at("model"), "simulated");

    EXPECT_EQ(lines.With("connected to " + broker.Url()).size(), 1u);
    const Stats stats = publisher.Snapshot();
    EXPECT_EQ(stats.published, 599u);
    EXPECT_TRUE(stats.connected);

    // A clean stop says "offline" itself (no last will is needed).
    publisher.Stop();
    EXPECT_TRUE(Has(late_gateway, "site/a/door-1/state", "offline"));
    EXPECT_EQ(publisher.Snapshot().acknowledged, 599u);
}

TEST(Publisher, TheLastWillMarksAKilledGatewayOffline) {
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker.port(), "velmora/door-1/state");
    test::Child gateway({VELMORA_MQTT_PRODUCER, "--mqtt", broker.Url(), "--mqtt-gateway-id",
                         "door-1", "--events", "10", "--hold"});
    ASSERT_TRUE(gateway.WaitForLine("connected"));
    ASSERT_TRUE(Has(subscriber, "velmora/door-1/state", "online"));
    gateway.Signal(SIGKILL);
    EXPECT_EQ(gateway.Wait(), 128 + SIGKILL);
    ASSERT_TRUE(Has(subscriber, "velmora/door-1/state", "offline"));
    // Retained: whoever looks later sees it too.
    Subscriber late(broker.port(), "velmora/door-1/state");
    ASSERT_TRUE(Has(late, "velmora/door-1/state", "offline"));
    EXPECT_TRUE(late.On("velmora/door-1/state").back().retained);
}

// The broker goes away for a while and comes back; the readers go on reading meanwhile.
TEST(Publisher, EveryEventOfABrokerOutageArrivesWithAndWithoutASpool) {
    for (const bool with_spool : {false, true}) {
        SCOPED_TRACE(with_spool ? "with a spool" : "memory queue only");
        Broker broker;
        broker.Start();
        // A persistent session, so what the broker takes before this client is back waits for it.
        Subscriber subscriber(broker.port(), "velmora/door-1/+/events", "watcher");
        test::TempDir spool;
        auto options = OptionsFor(broker);
        if (with_spool) options.spool_dir = spool.path();
        Lines lines;
        Publisher publisher(Resolve(options), lines.Sink());

        std::atomic<bool> reading{true};
        std::atomic<std::uint64_t> made{0};
        std::thread readers([&] {  // two readers, 1000 events/s together
            std::uint64_t n = 0;
            const auto start = std::chrono::steady_clock::now();
            while (reading) {
                ++n;
                publisher.Publish(test::MakeEvent("r1", n, 2 * n));
                publisher.Publish(test::MakeEvent("r2", n, 2 * n + 1));
                made = n;
                std::this_thread::sleep_until(start + n * 2ms);
            }
        });
        ASSERT_TRUE(subscriber.WaitFor([](const auto& all) { return all.size() >= 200; }));
        broker.Stop();
        const std::uint64_t at_stop = made;
        std::this_thread::sleep_for(10s);  // the outage
        broker.Start();
        const std::size_t before = subscriber.Messages().size();
        ASSERT_TRUE(
            subscriber.WaitFor([&](const auto& all) { return all.size() > before + 1000; }));
        reading = false;
        readers.join();
        const std::uint64_t last = made;
        ASSERT_GT(last, at_stop + 1000);  // events were made all through the outage
        ASSERT_TRUE(AllArrived(subscriber, {"r1", "r2"}, last));
        const auto arrivals = FirstArrivals(subscriber.Messages());
        EXPECT_EQ(arrivals.at("r1"), Range(1, last));
        EXPECT_EQ(arrivals.at("r2"), Range(1, last));
        const Stats stats = publisher.Snapshot();
        EXPECT_EQ(stats.connects, 2u);
        EXPECT_EQ(stats.dropped_queue + stats.dropped_spool, 0u);
        // The outage was said, with where the events wait meanwhile. How many lines it took,
        // and which reasons they gave (lost, refused, no answer in time), is the broker's and
        // the machine's timing.
        const auto retrying = lines.With("; retrying");
        ASSERT_FALSE(retrying.empty());
        for (const std::string& line : retrying) {
            EXPECT_NE(line.find(broker.Url()), std::string::npos) << line;
            EXPECT_NE(line.find(with_spool ? "events wait in the spool" : "events wait in memory"),
                      std::string::npos)
                << line;
        }
    }
}

TEST(Publisher, PastTheQueuesBoundTheOldestAreDroppedAndCounted) {
    Broker broker;
    // The subscriber's session is made first, so the broker keeps what arrives for it however
    // soon the publisher gets in after the broker comes back.
    broker.Start();
    Subscriber subscriber(broker.port(), "velmora/door-1/#", "watcher");
    broker.Stop();
    auto options = OptionsFor(broker);
    options.queue_events = 50;
    Lines lines;
    Publisher publisher(Resolve(options), lines.Sink());
    for (std::uint64_t n = 1; n <= 200; ++n)
        publisher.Publish(test::MakeEvent("r1", n, n));
    EXPECT_EQ(publisher.Snapshot().dropped_queue, 150u);
    EXPECT_EQ(publisher.Snapshot().queued, 50u);

    broker.Start();
    ASSERT_TRUE(AllArrived(subscriber, {"r1"}, 50));
    EXPECT_EQ(FirstArrivals(subscriber.Messages())["r1"], Range(151, 200));
    ASSERT_TRUE(Has(subscriber, "velmora/door-1/state", "online"));
    const auto state = json::parse(subscriber.On("velmora/door-1/state").back().payload);
    EXPECT_EQ(state.at("dropped").at("queue"), 150);
    EXPECT_EQ(lines
                  .With("the queue's bound (50 events, 67108864 bytes) is passed: dropping "
                        "the oldest events")
                  .size(),
              1u);
    EXPECT_EQ(lines.With("; 150 dropped while the broker was away").size(), 1u);
}

TEST(Publisher, AGatewayKilledAndRestartedWithASpoolLosesNothing) {
    Broker broker;  // away while the first run makes its events
    test::TempDir spool;
    const std::vector<std::string> common = {VELMORA_MQTT_PRODUCER,
                                             "--mqtt",
                                             broker.Url(),
                                             "--mqtt-gateway-id",
                                             "door-1",
                                             "--mqtt-spool",
                                             spool.path(),
                                             "--readers",
                                             "2",
                                             "--events",
                                             "300",
                                             "--hold"};
    {
        test::Child first(common);
        ASSERT_TRUE(first.WaitForLine("spooled 600"));
        first.Signal(SIGKILL);
        first.Wait();
    }
    broker.Start();
    Subscriber subscriber(broker.port(), "velmora/door-1/+/events");
    auto again = common;
    again.insert(again.end(), {"--first-sequence", "301"});
    test::Child second(again);
    ASSERT_TRUE(AllArrived(subscriber, {"reader-1", "reader-2"}, 600)) << second.Errors();
    const auto arrivals = FirstArrivals(subscriber.Messages());
    EXPECT_EQ(arrivals.at("reader-1"), Range(1, 600));
    EXPECT_EQ(arrivals.at("reader-2"), Range(1, 600));
    second.Signal(SIGTERM);
}

TEST(Publisher, LogsInWithAUserAndAPasswordFile) {
    Broker broker({.anonymous = false, .user = "door-1", .password = "pw-4711", .tls = false});
    broker.Start();
    test::TempDir dir;
    const std::string password_file = dir.path() + "/password";
    std::ofstream(password_file) << "pw-4711\n";
    auto options = OptionsFor(broker);
    options.username = "door-1";
    options.password_file = password_file;
    Lines lines;
    Publisher publisher(Resolve(options), lines.Sink());
    publisher.Publish(test::MakeEvent("r1", 1, 1));
    EXPECT_TRUE(WaitUntil(publisher, [](const Stats& s) { return s.acknowledged == 1; }))
        << broker.Log();
    publisher.Stop();
    for (const auto& line : lines.All())
        EXPECT_EQ(line.find("pw-4711"), std::string::npos) << line;
}

// Waits until the publisher has failed at least `times` times.
void WaitForFailures(const Publisher& publisher, std::uint64_t times) {
    ASSERT_TRUE(WaitUntil(publisher, [&](const Stats& s) { return s.failures >= times; }));
}

TEST(Publisher, ARefusedLoginOrAnAddressThatDoesNotResolveIsOneClearLine) {
    Broker broker({.anonymous = false, .user = "door-1", .password = "right", .tls = false});
    broker.Start();
    test::TempDir dir;
    const std::string wrong = dir.path() + "/password";
    std::ofstream(wrong) << "wrong\n";
    struct Case {
        std::string url;
        std::string user;
        std::string says;
    };
    const std::vector<Case> cases = {
        {broker.Url(), "door-1",
         broker.Url() + " refused the login (Connection Refused: not authorised.): check "
                        "--mqtt-user 'door-1' and the password in --mqtt-password-file"},
        {broker.Url(), "",
         broker.Url() + " refused the login (Connection Refused: not authorised.): the broker "
                        "wants a user; give --mqtt-user and --mqtt-password-file"},
        // '!' is allowed in a host name by the URL syntax but never resolves; the name
        // service refuses it without asking a DNS server.
        {"mqtt://no!such!broker:1883", "",
         "the broker address 'no!such!broker' does not resolve: check the host name in --mqtt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + c.user);
        auto options = OptionsFor(broker);
        options.url = c.url;
        options.username = c.user;
        if (!c.user.empty()) options.password_file = wrong;
        options.reconnect_min_ms = options.reconnect_max_ms = 20;
        Lines lines;
        Publisher publisher(Resolve(options), lines.Sink());
        WaitForFailures(publisher, 5);
        publisher.Stop();
        ASSERT_EQ(lines.All().size(), 1u) << lines.All().back();
        EXPECT_EQ(lines.All().front(),
                  "mqtt: " + c.says + "; retrying, up to 100000 events wait in memory");
    }
}

TEST(Publisher, VerifiesTheBrokersCertificate) {
    test::BrokerConfig config;
    config.tls = true;
    Broker broker(config);
    broker.Start();
    struct Case {
        bool with_ca;
        std::string host;
        const char* says;  // nullptr: connects
    };
    const std::vector<Case> cases = {
        {true, "127.0.0.1", nullptr},
        {false, "127.0.0.1", "(is the broker's certificate signed by a CA this system trusts"},
        // The certificate names 127.0.0.1 only: the host name is checked too.
        {true, "localhost", "--mqtt-ca"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + (c.with_ca ? " with --mqtt-ca" : " with the system's CAs"));
        auto options = OptionsFor(broker);
        options.url = "mqtts://" + c.host + ":" + std::to_string(broker.port());
        if (c.with_ca) options.ca_file = broker.CaFile();
        Lines lines;
        Publisher publisher(Resolve(options), lines.Sink());
        if (c.says == nullptr) {
            EXPECT_TRUE(WaitUntil(publisher, [](const Stats& s) { return s.connected; }))
                << broker.Log();
            continue;
        }
        WaitForFailures(publisher, 2);
        EXPECT_EQ(publisher.Snapshot().connects, 0u);
        ASSERT_EQ(lines.With("the TLS connection failed").size(), 1u) << lines.All().front();
        EXPECT_NE(lines.All().front().find(c.says), std::string::npos) << lines.All().front();
    }
}

// The gateway's operations over the broker, with --mqtt-commands only.
class Operations : public CommandHandler {
  public:
    CommandReply Run(const std::string& operation, const std::string& body) override {
        return {200, json{{"ran", operation}, {"with", json::parse(body)}}.dump()};
    }
};

TEST(Publisher, AnswersCommandsOnlyWhenTheyAreOn) {
    Broker broker;
    broker.Start();
    Subscriber client(broker.port(), "velmora/door-1/reply/#");
    Operations operations;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "--mqtt-commands" : "commands off");
        auto options = OptionsFor(broker);
        options.commands = on;
        Publisher publisher(Resolve(options), nullptr,
                            {.commands = &operations, .reader_state = {}});
        ASSERT_TRUE(WaitUntil(publisher, [](const Stats& s) { return s.connected; }));
        // The subscription goes out right after the connection; a request may beat it, so it is
        // repeated (the same id runs once) until the answer comes.
        const std::string id = on ? "r-on" : "r-off";
        bool answered = false;
        for (int attempt = 0; attempt < (on ? 10 : 3) && !answered; ++attempt) {
            client.Publish("velmora/door-1/cmd/read",
                           json{{"id", id},
                                {"reply_to", "velmora/door-1/reply/tool"},
                                {"body", {{"bank", "tid"}}}}
                               .dump());
            answered = client.WaitFor(
                [&](const auto& all) {
                    for (const auto& m : all) {
                        if (json::parse(m.payload).value("id", "") == id) return true;
                    }
                    return false;
                },
                200ms);
        }
        EXPECT_EQ(answered, on);
        if (on) {
            const auto replies = client.On("velmora/door-1/reply/tool");
            ASSERT_FALSE(replies.empty());
            EXPECT_EQ(json::parse(replies.front().payload),
                      json::parse(R"({"id":"r-on","operation":"read","status":200,
                                      "body":{"ran":"read","with":{"bank":"tid"}}})"));
            EXPECT_EQ(publisher.Snapshot().commands, replies.size());
        }
    }
}

}  // namespace
}  // namespace velmora::gateway::mqtt
