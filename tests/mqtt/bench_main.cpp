// velmora_mqtt_bench: N readers' events through the MQTT publisher into a mosquitto broker on
// loopback (started here, as the tests start it) and out to one QoS 1 subscriber; with
// --gateways G, G publishers (each with its own readers and thread) into the one broker. Reports
// the events per second sustained from the first event made to the last one received, whether every
// event arrived (per-reader sequences without a gap), and the time from an event being made to its
// arrival at the subscriber (p50, p99).
//   velmora_mqtt_bench [--readers 8] [--events 50000] [--rate 0] [--gateways 1]
// --events is per reader; --rate is events per second over all readers of one gateway (0: as
// fast as they come). The figures are printed as one line of text and one of JSON.
#include <mosquitto.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "gateway/mqtt/publisher.h"
#include "tests/mqtt/broker.h"
#include "tests/mqtt/percentile.h"
#include "tests/mqtt/test_events.h"

using namespace velmora::gateway::mqtt;
using namespace std::chrono_literals;

namespace {

// Shared between mosquitto's network thread, which fills it in OnMessage, and main. The mutex
// guards the two vectors; the atomics let main poll progress without taking it.
struct Received {
    std::mutex mutex;
    std::vector<std::int64_t> latency_us;
    std::vector<std::vector<std::uint64_t>> sequences;  // per reader, in arrival order
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::int64_t> last_us{0};
    // Set before the network thread starts and not changed afterwards, so it is read without the
    // lock.
    std::size_t readers_per_gateway = 1;
};

// Reads the digits that directly follow the key, so the key must include its quotes and colon:
// with "sequence":42, in the text the result is 42. A missing key gives 0.
std::uint64_t NumberAfter(const std::string& text, const char* key) {
    const auto at = text.find(key);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + std::strlen(key)));
}

void OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    // Taken before any parsing, so the work below does not count as latency.
    const std::int64_t now = test::WallMicros();
    auto* received = static_cast<Received*>(self);
    const std::string payload(static_cast<const char*>(message->payload),
                              static_cast<std::size_t>(message->payloadlen));
    // velmora/bench-<gateway>/reader-<n>/events
    const std::string topic = message->topic;
    // Numbers in topics start at 1, slots at 0. With 8 readers per gateway,
    // velmora/bench-2/reader-3/events gives gateway 1 and slot 1 * 8 + 3 - 1 = 10.
    const auto gateway_at = topic.find("/bench-");
    const auto reader_at = topic.find("/reader-");
    if (gateway_at == std::string::npos || reader_at == std::string::npos) return;
    const std::size_t gateway = std::stoul(topic.substr(gateway_at + 7)) - 1;
    const std::size_t reader =
        gateway * received->readers_per_gateway + std::stoul(topic.substr(reader_at + 8)) - 1;
    const std::int64_t made = static_cast<std::int64_t>(NumberAfter(payload, "\"made_us\":"));
    {
        const std::lock_guard lock(received->mutex);
        received->latency_us.push_back(now - made);
        // An event with no slot is left out of the sequences but still adds to the latencies and
        // the count.
        if (reader < received->sequences.size()) {
            received->sequences[reader].push_back(NumberAfter(payload, "\"sequence\":"));
        }
    }
    // Stored before the count goes up, so once main sees the full count, last_us already covers
    // the message that completed it.
    received->last_us = now;
    ++received->count;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"velmora_mqtt_bench: the MQTT publisher's throughput and latency on loopback"};
    int readers = 8;
    std::uint64_t events = 50000;
    double rate = 0;
    int gateways = 1;
    app.add_option("--readers", readers, "per gateway")->check(CLI::Range(1, 64));
    app.add_option("--gateways", gateways)->check(CLI::Range(1, 64));
    app.add_option("--events", events, "per reader");
    app.add_option("--rate", rate, "events per second over all readers; 0: as fast as they come");
    CLI11_PARSE(app, argc, argv);

    test::Broker broker;
    broker.Start();

    Received received;
    received.readers_per_gateway = static_cast<std::size_t>(readers);
    // One slot for each reader of each gateway, sized before messages can arrive, because
    // OnMessage never grows it.
    received.sequences.resize(static_cast<std::size_t>(readers * gateways));
    mosquitto_lib_init();
    // A null id makes the library generate one, which requires the clean session flag. The last
    // argument comes back to OnMessage as self.
    mosquitto* subscriber = mosquitto_new(nullptr, true, &received);
    mosquitto_message_callback_set(subscriber, OnMessage);
    mosquitto_int_option(subscriber, MOSQ_OPT_TCP_NODELAY, 1);
    if (mosquitto_connect(subscriber, "127.0.0.1", broker.port(), 30) != MOSQ_ERR_SUCCESS) {
        std::cerr << "velmora_mqtt_bench: the subscriber cannot connect\n";
        return 1;
    }
    // One subscription covers every gateway and reader.
    mosquitto_subscribe(subscriber, nullptr, "velmora/+/+/events", 1);
    // From here OnMessage runs on the library's own thread.
    mosquitto_loop_start(subscriber);
    std::this_thread::sleep_for(200ms);  // the subscription is in place before events flow

    // With the defaults this is 50000 * 8 = 400000 events for a gateway.
    const std::uint64_t per_gateway = events * static_cast<std::uint64_t>(readers);
    const std::uint64_t total = per_gateway * static_cast<std::uint64_t>(gateways);
    std::vector<std::unique_ptr<Publisher>> publishers;
    for (int g = 1; g <= gateways; ++g) {
        PublisherOptions options;
        options.url = broker.Url();
        options.gateway_id = "bench-" + std::to_string(g);
        // The queue limits grow with the run: room for all of the gateway's events, at 1024 bytes
        // for each.
        options.queue_events = per_gateway;
        options.queue_bytes = per_gateway * 1024;
        publishers.push_back(std::make_unique<Publisher>(
            Resolve(options), [](const std::string& line) { std::cerr << line << "\n"; }));
    }
    // Connecting is kept out of the measured time by waiting for every publisher before the start
    // is taken.
    for (const auto& publisher : publishers) {
        while (!publisher->Snapshot().connected)
            std::this_thread::sleep_for(1ms);
    }

    // The same clock as in OnMessage, so the two times can be subtracted.
    const std::int64_t start_us = test::WallMicros();
    std::vector<std::thread> producers;
    for (auto& publisher_ptr : publishers) {
        // The raw pointer is copied into the thread, since the loop variable is gone by the time
        // the thread uses it. Each publisher has one producer, which plays all of its readers.
        producers.emplace_back([&, publisher = publisher_ptr.get()] {
            const auto start = std::chrono::steady_clock::now();
            std::uint64_t made = 0;
            for (std::uint64_t n = 1; n <= events; ++n) {
                // Readers take turns, so each has had event n before any gets n + 1. The counter
                // made runs over all of them.
                for (int r = 0; r < readers; ++r) {
                    publisher->Publish(
                        test::MakeEvent("reader-" + std::to_string(r + 1), n, ++made));
                    if (rate > 0) {
                        // Each event is due at a time counted from the start, not from the
                        // previous event, so delays do not add up: at a rate of 1000, the fifth is
                        // due after 5000 microseconds.
                        std::this_thread::sleep_until(
                            start + std::chrono::microseconds(
                                        static_cast<std::int64_t>(made * 1e6 / rate)));
                    }
                }
            }
        });
    }
    for (auto& producer : producers)
        producer.join();
    // The two minutes count from the last event made. After that the run is reported with whatever
    // has arrived.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (received.count < total && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // The arrival of the last event, so the waiting loop's own delay stays out of the rate.
    const std::int64_t end_us = received.last_us;
    for (auto& publisher : publishers)
        publisher->Stop();
    mosquitto_disconnect(subscriber);
    // Once the network thread has ended, the vectors are read without the mutex.
    mosquitto_loop_stop(subscriber, true);
    mosquitto_destroy(subscriber);

    // QoS 1 may deliver an event twice, so the count alone proves nothing; repeats are removed
    // first. Then 5 distinct numbers with first 1 and last 5 can only be 1 to 5, with no gap.
    bool complete = true;
    for (auto& sequence : received.sequences) {
        std::vector<std::uint64_t> unique = sequence;
        std::sort(unique.begin(), unique.end());
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        complete =
            complete && unique.size() == events && unique.front() == 1 && unique.back() == events;
    }
    const double seconds = static_cast<double>(end_us - start_us) / 1e6;
    const double per_second = static_cast<double>(received.count) / seconds;
    const double p50 = test::Percentile(received.latency_us, 0.50) / 1000.0;
    const double p99 = test::Percentile(received.latency_us, 0.99) / 1000.0;
    std::printf(
        "%d gateway(s) x %d readers, %llu events, rate %s: %.0f events/s sustained, %s, "
        "made to subscriber p50 %.2f ms, p99 %.2f ms\n",
        gateways, readers, static_cast<unsigned long long>(total),
        rate > 0 ? std::to_string(static_cast<long long>(rate)).c_str() : "full speed", per_second,
        complete ? "none lost" : "EVENTS MISSING", p50, p99);
    std::cout << nlohmann::json{{"gateways", gateways}, {"readers", readers},
                                {"events", total},      {"received", received.count.load()},
                                {"rate", rate},         {"events_per_second", per_second},
                                {"complete", complete}, {"p50_ms", p50},
                                {"p99_ms", p99}}
                     .dump()
              << std::endl;
    // A lost event makes the exit status 1, so scripts can tell without reading the figures.
    return complete ? 0 : 1;
}
