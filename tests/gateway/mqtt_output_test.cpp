// `velmora serve` with --mqtt, through the same Serve() as the tool, on test readers and a
// mosquitto of the test's own: the events arrive in order with the event JSON, the retained
// states carry the reader's details, the counters are in /metrics, and command requests get
// exactly the answers of the HTTP API.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include <fstream>

#include <csignal>

#include "fake_reader.h"
#include "gateway/serve_options.h"
#include "gateway/serve_runner.h"
#include "tests/mqtt/broker.h"
#include "tests/mqtt/child.h"
#include "tests/mqtt/subscriber.h"

namespace velmora::gateway::testing {
namespace {

using mqtt::test::Broker;
using mqtt::test::Message;
using mqtt::test::Subscriber;
using nlohmann::json;

// The first message on topic whose JSON satisfies pred, waiting for it.
json Find(Subscriber& subscriber, const std::string& topic,
          const std::function<bool(const json&)>& pred) {
    // Stays null unless a message matches, so callers test is_null() to see whether the wait ran
    // out. The callback is given the whole list of messages, and a match that came before the call
    // therefore counts too.
    json found;
    subscriber.WaitFor([&](const std::vector<Message>& all) {
        for (const auto& message : all) {
            if (message.topic != topic) continue;
            // The last argument turns exceptions off: a payload that is not JSON, such as an empty
            // one, gives a discarded value and is skipped before pred sees it.
            const json value = json::parse(message.payload, nullptr, false);
            if (!value.is_discarded() && pred(value)) {
                found = value;
                return true;
            }
        }
        return false;
    });
    return found;
}

TEST(MqttOutput, ServeWithMqttPublishesTheEventsAndAnswersCommandsAsTheHttpApi) {
    Broker broker;
    broker.Start();
    // Subscribed before the gateway starts, so that the first events are not missed. The wildcard
    // takes in events, states and command replies alike.
    Subscriber subscriber(broker.port(), "velmora/e2e/#");

    auto door = std::make_shared<FakeField>();
    door->Place("E2003412013050001000A001");
    ServeOptions options;
    InventorySettings quick;
    // Short, so that a tag which leaves is reported gone after a fifth of a second.
    quick.gone_after_ms = 200;
    options.gateway.readers = {{"door", "fake:door", quick, true, {}}};
    // Port 0 lets the system choose a free port; the test reads the real one from the printed URL.
    options.listen = "127.0.0.1:0";
    options.mqtt.url = broker.Url();
    options.mqtt.gateway_id = "e2e";
    options.mqtt.commands = true;
    std::ostringstream out;
    std::ostringstream err;

    // The checks run inside this callback, while the gateway is serving, and Serve() returns after
    // it. A failed ASSERT in here leaves only the callback, so the checks below Serve() still run.
    Serve(options, FakeOpener({{"door", door}}), out, err, [&](Gateway&) {
        std::smatch port;
        const std::string url = out.str();
        // Takes the digits between a colon and a slash: ":8080/" gives 8080.
        ASSERT_TRUE(std::regex_search(url, port, std::regex(":([0-9]+)/")));
        httplib::Client http("127.0.0.1", std::stoi(port[1]));

        // The tag's events, on the reader's topic, in order, as the event stream has them.
        const json appeared = Find(subscriber, "velmora/e2e/door/events",
                                   [](const json& e) { return e.value("type", "") == "appeared"; });
        ASSERT_FALSE(appeared.is_null()) << err.str();
        EXPECT_EQ(appeared.at("reader"), "door");
        EXPECT_EQ(appeared.at("epc"), "E2003412013050001000A001");
        EXPECT_TRUE(appeared.at("sequence").is_number_unsigned());
        EXPECT_TRUE(appeared.at("time").is_string());
        // Numbering starts at 1 and goes up by one, so a lost, repeated or swapped message breaks
        // the chain.
        std::uint64_t last = 0;
        for (const auto& message : subscriber.On("velmora/e2e/door/events")) {
            const std::uint64_t sequence = json::parse(message.payload).at("sequence");
            EXPECT_EQ(sequence, last + 1);
            last = sequence;
        }

        // The reader's retained state: the state event and the reader's details.
        Subscriber late(broker.port(), "velmora/e2e/door/state");
        // This subscriber joined after the tag had appeared, when the reader was connected
        // already. What it finds is the copy that the broker kept.
        const json state = Find(late, "velmora/e2e/door/state",
                                [](const json& s) { return s.value("state", "") == "connected"; });
        ASSERT_FALSE(state.is_null());
        EXPECT_EQ(state.at("type"), "state");
        EXPECT_EQ(state.at("details").at("uri"), "fake:door");
        EXPECT_EQ(state.at("details").at("name"), "door");

        // The publisher's counters are in /metrics.
        const auto metrics = http.Get("/metrics");
        // The client's result is false when no answer came at all, so it is checked before it is
        // dereferenced.
        ASSERT_TRUE(metrics);
        // The trailing space matches the sample line with its value, whatever the count is by now;
        // the connected gauge below must be exactly 1.
        EXPECT_NE(metrics->body.find("velmora_mqtt_events_published_total "), std::string::npos);
        EXPECT_NE(metrics->body.find("velmora_mqtt_connected 1"), std::string::npos);

        // Commands get what the HTTP API answers, refusals included.
        struct Case {
            std::string operation;
            json body;
            std::string method;
            std::string path;
            json http_body;
        };
        // A plain success, a refused body and an unknown reader. Over MQTT the reader is named in
        // the body and over HTTP in the path, which is why each case has two bodies. The null body
        // of the first is not sent, as that case is a GET.
        const std::vector<Case> cases = {
            {"readers", json::object(), "GET", "/api/v1/readers", nullptr},
            {"read",
             {{"reader", "door"}, {"bank", "nope"}},
             "POST",
             "/api/v1/readers/door/tags/read",
             {{"bank", "nope"}}},
            {"inventory-stop",
             {{"reader", "nobody"}},
             "POST",
             "/api/v1/readers/nobody/inventory/stop",
             json::object()},
        };
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.operation);
            // The id ties a reply to its request. Find() looks through older messages too, so each
            // case needs an id of its own.
            const std::string id = "req-" + std::to_string(++n);
            subscriber.Publish("velmora/e2e/cmd/" + c.operation,
                               json{{"id", id}, {"body", c.body}}.dump());
            const json reply = Find(subscriber, "velmora/e2e/reply/" + c.operation,
                                    [&](const json& r) { return r.value("id", "") == id; });
            ASSERT_FALSE(reply.is_null());
            const auto direct = c.method == "GET"
                                    ? http.Get(c.path)
                                    : http.Post(c.path, c.http_body.dump(), "application/json");
            ASSERT_TRUE(direct);
            EXPECT_EQ(reply.at("status"), direct->status);
            const json expected = json::parse(direct->body);
            // A list of readers holds live details that can change between the two calls, so only
            // its size and the name are compared. A refusal has nothing that moves and must be
            // equal as a whole.
            if (direct->status == 200) {
                EXPECT_EQ(reply.at("body").at("readers").size(), expected.at("readers").size());
                EXPECT_EQ(reply.at("body").at("readers").at(0).at("name"), "door");
            } else {
                EXPECT_EQ(reply.at("body"), expected);
            }
        }
    });

    // Stopped: the gateway said "offline" itself, retained.
    Subscriber after(broker.port(), "velmora/e2e/state");
    EXPECT_FALSE(Find(after, "velmora/e2e/state", [](const json& s) {
                     return s.value("state", "") == "offline";
                 }).is_null());
    // The line goes to the error stream, which leaves the output stream to the URL that the test
    // reads above.
    EXPECT_NE(err.str().find("velmora serve: mqtt: connected to " + broker.Url()),
              std::string::npos)
        << err.str();
}

#ifdef VELMORA_TOOL_PATH
TEST(MqttOutput, VelmoraServeSimPublishesEveryReadersEventsInOrder) {
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker.port(), "velmora/sim-e2e/#");
    // Runs the real tool as a child process, with two simulated readers that appear below as sim1
    // and sim2.
    mqtt::test::Child serve({VELMORA_TOOL_PATH, "serve", "--sim", "2", "--listen", "127.0.0.1:0",
                             "--mqtt", broker.Url(), "--mqtt-gateway-id", "sim-e2e",
                             "--no-history"});
    // The URL is printed with the port that was chosen, so this line shows that the server is up.
    ASSERT_TRUE(serve.WaitForLine("http://127.0.0.1:"));
    // A few hundred events of each simulated reader, each reader's numbered 1, 2, 3, ...
    ASSERT_TRUE(subscriber.WaitFor([](const std::vector<Message>& all) {
        // Counted afresh on each call, because the callback gets all messages so far. A topic not
        // seen yet counts as 0, and both readers have to reach 200.
        std::map<std::string, int> events;
        for (const auto& message : all)
            ++events[message.topic];
        return events["velmora/sim-e2e/sim1/events"] >= 200 &&
               events["velmora/sim-e2e/sim2/events"] >= 200;
    })) << serve.Errors();
    // The tool must end by itself with status 0 on SIGTERM. The messages are checked after that.
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(), 0) << serve.Errors();
    for (const std::string reader : {"sim1", "sim2"}) {
        SCOPED_TRACE(reader);
        // Set back for each reader, since every reader numbers its own events from 1.
        std::uint64_t last = 0;
        for (const auto& message : subscriber.On("velmora/sim-e2e/" + reader + "/events")) {
            const json event = json::parse(message.payload);
            EXPECT_EQ(event.at("reader"), reader);
            EXPECT_EQ(event.at("sequence").get<std::uint64_t>(), last + 1);
            last = event.at("sequence").get<std::uint64_t>();
        }
        const auto states = subscriber.On("velmora/sim-e2e/" + reader + "/state");
        // back() on an empty list is undefined, so the test has to stop here if no state came.
        ASSERT_FALSE(states.empty());
        EXPECT_TRUE(json::parse(states.back().payload).contains("details"));
    }
    EXPECT_FALSE(Find(subscriber, "velmora/sim-e2e/state", [](const json& s) {
                     return s.value("state", "") == "offline";
                 }).is_null());
}
#endif

TEST(MqttOutput, TheConfigurationFileHasAnMqttTable) {
    const std::string path = ::testing::TempDir() + "/mqtt.toml";
    // The temporary stream is closed at the end of this statement, so the file is fully written
    // before it is read.
    std::ofstream(path) << R"(
[mqtt]
url = "mqtts://broker.example:8883"
ca_file = "/etc/velmora/ca.pem"
user = "door-1"
password_file = "/etc/velmora/mqtt.pw"
client_id = "velmora-door-1"
gateway_id = "door-1"
prefix = "acme/site-7"
queue_events = 5000
queue_bytes = 1048576
spool = "/var/lib/velmora/spool"
spool_bytes = 10485760
commands = true
)";
    ServeOptions options;
    ReadConfigFile(path, options);
    // A reference into options, so it shows what the file has set. Some fields are named
    // differently from their keys: user fills username, and spool fills spool_dir.
    const mqtt::PublisherOptions& m = options.mqtt;
    EXPECT_EQ(m.url, "mqtts://broker.example:8883");
    EXPECT_EQ(m.ca_file, "/etc/velmora/ca.pem");
    EXPECT_EQ(m.username, "door-1");
    EXPECT_EQ(m.password_file, "/etc/velmora/mqtt.pw");
    EXPECT_EQ(m.client_id, "velmora-door-1");
    EXPECT_EQ(m.gateway_id, "door-1");
    EXPECT_EQ(m.prefix, "acme/site-7");
    EXPECT_EQ(m.queue_events, 5000u);
    EXPECT_EQ(m.queue_bytes, 1048576u);
    EXPECT_EQ(m.spool_dir, "/var/lib/velmora/spool");
    EXPECT_EQ(m.spool_bytes, 10485760u);
    EXPECT_TRUE(m.commands);

    // Opening the file again empties it, so only these three lines are read. The url in front is
    // valid, which leaves the password as the one thing to refuse.
    std::ofstream(path) << "[mqtt]\nurl = \"mqtt://b\"\npassword = \"secret\"\n";
    try {
        ReadConfigFile(path, options);
        ADD_FAILURE() << "a password in the file was taken";
    } catch (const ConfigError& error) {
        EXPECT_EQ(std::string(error.what()), path + ":3: mqtt.password: unknown key");
    }
}

}  // namespace
}  // namespace velmora::gateway::testing
