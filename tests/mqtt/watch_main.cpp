// velmora_mqtt_watch: a QoS 1 subscriber that measures what gateways publish to a broker:
//   velmora_mqtt_watch --port 1883 [--host 127.0.0.1] [--filter 'velmora/+/+/events'] [--seconds
//   10]
// Counts the events of each reader topic for the given seconds (from the first one), checks
// that each reader's sequence numbers follow each other (a gap is an event lost, a repeat a QoS 1
// duplicate), and takes the time from the event's "time" (the read's time, ms, ISO 8601 UTC) to
// its arrival here. Prints one line of text and one of JSON.
#include <mosquitto.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/mqtt/percentile.h"

namespace {

using namespace std::chrono_literals;
using velmora::gateway::mqtt::test::Percentile;

// Wall time, because it is compared with times stamped by another process. If that runs on another
// machine, any difference between the clocks goes into the latency.
std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "2026-12-23T13:14:50.812Z" in ms since 1970; -1 when it is not that.
std::int64_t IsoMs(const std::string& text) {
    std::tm tm{};
    int ms = 0;
    // All seven numbers must convert. The fraction is taken as whole milliseconds, so ".812" gives
    // 812.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) != 7) {
        return -1;
    }
    // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm
    // reads the fields as UTC, where mktime would apply the local time zone.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&tm)) * 1000 + ms;
}

// The counts for one topic. last means something only once events is above zero.
struct Reader {
    std::uint64_t last = 0;
    std::uint64_t events = 0;
    std::uint64_t gaps = 0;        // events missing between two that arrived
    std::uint64_t duplicates = 0;  // a sequence number seen before
};

// Filled by the network thread in OnMessage and polled by main, both under mutex. first_ms is 0
// until the first event arrives, and until_ms is not valid before that.
struct Watch {
    std::mutex mutex;
    std::map<std::string, Reader> readers;
    std::vector<std::int64_t> latency_ms;
    std::int64_t first_ms = 0;
    std::int64_t last_ms = 0;
    std::int64_t until_ms = 0;
    int seconds = 10;
};

void OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    // Taken before the parse and the wait for the lock, so neither adds to the measured latency.
    const std::int64_t now = WallMs();
    auto* watch = static_cast<Watch*>(self);
    // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
    // below. Nothing is thrown through the C library for it.
    const nlohmann::json event = nlohmann::json::parse(
        static_cast<const char*>(message->payload),
        static_cast<const char*>(message->payload) + message->payloadlen, nullptr, false);
    if (!event.is_object() || !event.contains("sequence")) return;
    const std::lock_guard lock(watch->mutex);
    // The first event opens the window: arriving at 5,000 ms with 10 seconds asked for, it sets
    // the end to 15,000. Later arrivals are ignored.
    if (watch->first_ms == 0) {
        watch->first_ms = now;
        watch->until_ms = now + watch->seconds * 1000;
    }
    if (now > watch->until_ms) return;
    Reader& reader = watch->readers[message->topic];
    const std::uint64_t sequence = event["sequence"].get<std::uint64_t>();
    // With last at 5, another 5 counts as repeated and returns early, so it adds neither an event
    // nor a latency sample.
    if (reader.events > 0 && sequence <= reader.last) {
        ++reader.duplicates;
        return;
    }
    // With last at 5, a 9 means 6, 7 and 8 are missing: 9 - 5 - 1 = 3. A topic's first event only
    // sets the starting point, whatever its number.
    if (reader.events > 0 && sequence > reader.last + 1) reader.gaps += sequence - reader.last - 1;
    reader.last = sequence;
    ++reader.events;
    watch->last_ms = now;
    std::int64_t made = -1;
    if (event.contains("time_ms") && event["time_ms"].is_number()) {
        made = event["time_ms"].get<std::int64_t>();
    } else if (event.contains("time") && event["time"].is_string()) {
        made = IsoMs(event["time"].get<std::string>());
    }
    // An event without a usable time still counts as an event but gives no latency sample.
    if (made >= 0) watch->latency_ms.push_back(now - made);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"velmora_mqtt_watch: events per second, gaps and latency of gateways' events"};
    std::string host = "127.0.0.1";
    int port = 1883;
    std::string filter = "velmora/+/+/events";
    Watch watch;
    app.add_option("--host", host);
    app.add_option("--port", port)->required();
    app.add_option("--filter", filter)->capture_default_str();
    app.add_option("--seconds", watch.seconds)->check(CLI::Range(1, 3600));
    CLI11_PARSE(app, argc, argv);

    mosquitto_lib_init();
    mosquitto* client = mosquitto_new(nullptr, true, &watch);
    mosquitto_message_callback_set(client, OnMessage);
    if (mosquitto_connect(client, host.c_str(), port, 30) != MOSQ_ERR_SUCCESS) {
        std::cerr << "velmora_mqtt_watch: cannot connect to " << host << ":" << port << "\n";
        return 1;
    }
    mosquitto_subscribe(client, nullptr, filter.c_str(), 1);
    mosquitto_loop_start(client);
    // Ends the run when no event ever comes: with 10 seconds asked for, after 40. It also cuts the
    // window short if the first event arrives more than 30 seconds in.
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(watch.seconds + 30);
    for (;;) {
        std::this_thread::sleep_for(100ms);
        // Taken after the sleep and released at the end of each pass, so OnMessage is not held up
        // while this loop sleeps.
        const std::lock_guard lock(watch.mutex);
        if (watch.first_ms != 0 && WallMs() > watch.until_ms) break;
        if (std::chrono::steady_clock::now() > give_up) break;
    }
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, true);
    mosquitto_destroy(client);

    const std::lock_guard lock(watch.mutex);
    std::uint64_t events = 0, gaps = 0, duplicates = 0;
    for (const auto& [topic, reader] : watch.readers) {
        events += reader.events;
        gaps += reader.gaps;
        duplicates += reader.duplicates;
    }
    // The rate covers the time from the first to the last counted event, not the whole window. The
    // floor of one millisecond avoids a division by zero when one event or none arrived.
    const double seconds = std::max<double>(1e-3, (watch.last_ms - watch.first_ms) / 1000.0);
    const double rate = static_cast<double>(events) / seconds;
    const double p50 = Percentile(watch.latency_ms, 0.5);
    const double p99 = Percentile(watch.latency_ms, 0.99);
    std::printf(
        "%zu readers, %llu events in %.1f s: %.0f events/s, %llu missing, %llu repeated, "
        "read to subscriber p50 %.0f ms, p99 %.0f ms\n",
        watch.readers.size(), static_cast<unsigned long long>(events), seconds, rate,
        static_cast<unsigned long long>(gaps), static_cast<unsigned long long>(duplicates), p50,
        p99);
    std::cout << nlohmann::json{{"readers", watch.readers.size()},
                                {"events", events},
                                {"seconds", seconds},
                                {"events_per_second", rate},
                                {"missing", gaps},
                                {"repeated", duplicates},
                                {"p50_ms", p50},
                                {"p99_ms", p99}}
                     .dump()
              << std::endl;
    // Succeeds only if events came and none were missing. Repeats do not fail the run, since QoS 1
    // allows them.
    return events > 0 && gaps == 0 ? 0 : 1;
}
