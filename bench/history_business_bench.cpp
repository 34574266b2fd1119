// Business events into the history (docs/history.md, "Figures"):
//   history_business_bench DATABASE [EVENTS]    EVENTS business events (default 200,000: door
//                                               passes and zone events of 5,000 tags), as the
//                                               gateway hands them to its sinks, through the
//                                               writer: events per second from the first
//                                               handed over to the last committed, and the
//                                               hand-over rate (what the business engine's
//                                               thread spends on the history)
// DATABASE: a SQLite file (removed first) or a postgresql:// URL (HISTORY_PASSWORD_FILE for
// the password). The database should be empty.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gateway/history/open_store.h"
#include "gateway/history/options.h"
#include "gateway/history/store.h"
#include "gateway/history/writer.h"

using namespace velmora::gateway::history;
using Clock = std::chrono::steady_clock;

namespace {

// Times how fast finished events pass through the Writer into the store, keeping apart the cost to
// the thread that publishes and the time until all is committed. EventOf builds each event from
// its number alone, so every run uses the same ones. Run makes them all first, publishes them in
// order, waits with Flush, and then counts the stored rows to decide the exit code.
constexpr std::int64_t kStart = 1798761600000;  // 2027-01-01T00:00:00Z

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The i-th event, as gateway/business_output.cpp and Gateway::EmitDerived make it.
velmora::gateway::Event EventOf(long long i) {
    // The types repeat every 5 events, two door passes and three zone events. As 5,000 is a
    // multiple of 5, a tag keeps one type throughout: events 1, 5001 and 10001 are all door_passed
    // for tag 1.
    static const char* kTypes[] = {"zone_entered", "door_passed", "zone_moved", "door_passed",
                                   "zone_left"};
    char epc[32];
    std::snprintf(epc, sizeof epc, "3034257BF400B78000%06llX", i % 5000);
    velmora::gateway::Event event;
    event.id = static_cast<std::uint64_t>(i + 1);
    event.reader = "door" + std::to_string(1 + i % 4);
    // The sequence runs over all four readers together, so door1 gets 1, 5, 9 and so on.
    event.sequence = event.id;
    event.type = kTypes[i % 5];
    event.time_ms = kStart + i;
    nlohmann::ordered_json body;
    // The JSON repeats the fields set above and has to agree with them; ordered_json keeps the
    // keys in the order they are added. The time text stays fixed while time_ms grows by 1 ms per
    // event.
    body["id"] = event.id;
    body["type"] = event.type;
    body["reader"] = event.reader;
    body["sequence"] = event.sequence;
    body["time"] = "2027-01-01T00:00:00.000Z";
    body["epc"] = epc;
    body["uri"] = std::string("urn:epc:raw:96.x") + epc;
    // Searching back from position 0 tests for the prefix only. Event 3 is door_passed at door4
    // with direction out; event 2 is zone_moved, the one type that also gets from.
    if (event.type.rfind("door_", 0) == 0) {
        body["door"] = "door" + std::to_string(1 + i % 4);
        body["direction"] = i % 2 == 0 ? "in" : "out";
    } else {
        body["zone"] = "dock";
        if (event.type == "zone_moved") body["from"] = "yard";
    }
    body["antenna"] = 1 + i % 2;
    body["rssi"] = 180 + i % 20;
    body["time_ms"] = event.time_ms;
    body["event_id"] = "urn:uuid:bench-" + std::to_string(i);
    event.json = body.dump();
    return event;
}

int Run(const std::string& database, long long count) {
    HistoryOptions options;
    options.enabled = true;
    options.database = database;
    const char* password = std::getenv("HISTORY_PASSWORD_FILE");
    if (password != nullptr && database.find("://") != std::string::npos)
        options.password_file = password;
    options.gateway_id = "bench";
    // Room for all events at once, as the loop below publishes without pausing.
    options.queue_items = static_cast<std::size_t>(count);
    // The file has to go before the Writer is created, so that the count at the end sees this
    // run's events only.
    if (database.find("://") == std::string::npos) std::remove(database.c_str());
    const Settings settings = Resolve(options);
    Writer writer(settings,
                  [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::vector<velmora::gateway::Event> events;
    events.reserve(static_cast<std::size_t>(count));
    // Built before the clock starts, so the hand-over rate holds the cost of Publish and not that
    // of making the JSON.
    for (long long i = 0; i < count; ++i)
        events.push_back(EventOf(i));
    const auto begin = Clock::now();
    for (const velmora::gateway::Event& event : events)
        writer.Publish(event);
    const auto handed = Clock::now();
    if (!writer.Flush(600000)) {
        std::fprintf(stderr, "the writer did not finish in 10 minutes\n");
        return 1;
    }
    const auto done = Clock::now();
    const Stats stats = writer.Snapshot();
    writer.Stop();
    auto store = OpenStore(settings.target);
    const Counts counts = store->Count();
    std::printf("%s: %lld business events, %llu written, %llu dropped, %lld stored\n",
                store->Engine().c_str(), count,
                static_cast<unsigned long long>(stats.business_written),
                static_cast<unsigned long long>(stats.dropped_business),
                static_cast<long long>(counts.business));
    std::printf("  hand-over: %.0f events/s\n", count / Seconds(handed - begin));
    std::printf("  written: %.0f events/s (first handed over to the last committed, %.2f s)\n",
                count / Seconds(done - begin), Seconds(done - begin));
    // The run succeeds only if the store holds exactly as many events as were published, so a lost
    // event gives exit code 1.
    return counts.business == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: history_business_bench DATABASE [EVENTS]\n");
        return 2;
    }
    try {
        return Run(argv[1], argc > 2 ? std::atoll(argv[2]) : 200000);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "history_business_bench: %s\n", error.what());
        return 1;
    }
}
