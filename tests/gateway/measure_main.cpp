// Measures a running gateway from outside, as one event-stream client:
//   velmora_gateway_measure URL [--events N] [--seconds S] [--pid PID]
// Follows URL/api/v1/events?summary_ms=0 until N events (default 1,000,000) or S seconds,
// and prints events per second, the time from each read (the event's "time", when the read
// arrived at the library) to its arrival here (p50, p99, max; the event time has millisecond
// resolution, so each figure is up to 1 ms high), and the gateway's resident memory (VmRSS of
// PID) sampled every second.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Wall-clock time, because it is compared with the "time" in the events, which is a date. Elapsed
// time and the sampling below use steady_clock instead, which a clock adjustment does not move.
long long NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "2026-12-23T12:05:21.042Z" -> ms since 1970.
long long ParseTime(const std::string& text) {
    std::tm tm{};
    int millis = 0;
    // All seven fields must be read, otherwise the result is -1, which the caller drops through
    // its time > 0 test.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &millis) != 7) {
        return -1;
    }
    // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm then
    // takes the fields as UTC, as the "Z" says; mktime would shift them by the local time zone.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<long long>(timegm(&tm)) * 1000 + millis;
}

// Resident memory in kB from /proc, or -1 when the process is gone or the line is absent.
// std::stol skips the padding and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
long Rss(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: velmora_gateway_measure URL [--events N] [--seconds S] [--pid PID]\n";
        return 2;
    }
    std::string url = argv[1];
    long long target = 1000000;
    double seconds = 600;
    int pid = 0;
    // Options come in name and value pairs; an unknown name is skipped together with its value,
    // and a last name without a value is not looked at.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--events") target = std::stoll(argv[i + 1]);
        if (name == "--seconds") seconds = std::stod(argv[i + 1]);
        if (name == "--pid") pid = std::stoi(argv[i + 1]);
    }
    const auto scheme_end = url.find("://");
    const std::string rest = url.substr(scheme_end + 3);
    const std::string host = rest.substr(0, rest.rfind(':'));
    const int port = std::stoi(rest.substr(rest.rfind(':') + 1));

    httplib::Client client(host, port);
    // A stream that stays silent for 10 s ends the request. This matters because the limits on
    // events and seconds are tested only when data arrives.
    client.set_read_timeout(10);
    httplib::Headers headers;
    if (const char* token = std::getenv("VELMORA_GATEWAY_TOKEN")) {
        headers.emplace("Authorization", std::string("Bearer ") + token);
    }
    std::vector<double> latencies;
    // Reserved ahead so that growing the vector does not disturb the measurement; the cap of
    // 5,000,000 doubles keeps this to 40 MB for a very large --events.
    latencies.reserve(static_cast<std::size_t>(std::min<long long>(target, 5000000)));
    long long events = 0, tag_events = 0, dropped = 0;
    std::string pending;
    const auto start = std::chrono::steady_clock::now();
    auto next_sample = start;
    std::vector<std::pair<long long, long>> rss;  // (events so far, kB)
    auto result = client.Get(
        "/api/v1/events?summary_ms=0", headers, [&](const char* data, std::size_t length) {
            // Taken once per chunk and before any parsing, so the client's own work on a long
            // chunk is not counted as latency.
            const long long now = NowMicros();
            pending.append(data, length);
            std::size_t begin = 0;
            // A blank line ends an event. Chunks can split events anywhere, so only complete
            // blocks are taken and the unfinished tail waits in pending for the next chunk.
            for (std::size_t end; (end = pending.find("\n\n", begin)) != std::string::npos;
                 begin = end + 2) {
                const std::string_view block(pending.data() + begin, end - begin);
                // Blocks without an event name, such as comments, are not counted.
                if (block.find("event: ") == std::string_view::npos) continue;
                ++events;
                if (block.find("event: dropped") != std::string_view::npos) ++dropped;
                if (block.find("event: seen") != std::string_view::npos ||
                    block.find("event: appeared") != std::string_view::npos) {
                    const auto at = block.find("\"time\":\"");
                    if (at != std::string_view::npos) {
                        // The key with its quotes and colon is 8 characters long, and a timestamp
                        // with milliseconds is 24.
                        const long long time = ParseTime(std::string(block.substr(at + 8, 24)));
                        if (time > 0)
                            latencies.push_back(static_cast<double>(now) / 1000.0 -
                                                static_cast<double>(time));
                        ++tag_events;
                    }
                }
            }
            // Only after the loop, because the block views point into pending.
            pending.erase(0, begin);
            const auto clock = std::chrono::steady_clock::now();
            // The first chunk gives the first sample; later ones are at least a second apart and
            // wait for data, so a quiet stream leaves gaps.
            if (pid > 0 && clock >= next_sample) {
                rss.emplace_back(events, Rss(pid));
                next_sample = clock + std::chrono::seconds(1);
            }
            // Returning false makes httplib cancel the request, which is the normal end of a run.
            return events < target &&
                   std::chrono::duration<double>(clock - start).count() < seconds;
        });
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted vector. The index is rounded down: with 1000 samples p99 is element 989
    // (0.99 * 999 = 989.01).
    auto quantile = [&](double q) {
        return latencies.empty() ? 0.0
                                 : latencies[static_cast<std::size_t>(
                                       q * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("events %lld in %.1f s: %.0f events/s (tag events %lld, dropped notices %lld)\n",
                events, elapsed, static_cast<double>(events) / elapsed, tag_events, dropped);
    std::printf("read-to-event latency: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu samples)\n",
                quantile(0.5), quantile(0.99), latencies.empty() ? 0.0 : latencies.back(),
                latencies.size());
    if (!rss.empty()) {
        long low = rss.front().second, high = rss.front().second;
        for (const auto& [at, kb] : rss) {
            low = std::min(low, kb);
            high = std::max(high, kb);
        }
        std::printf(
            "gateway RSS: first %ld kB, last %ld kB, min %ld kB, max %ld kB (%zu samples)\n",
            rss.front().second, rss.back().second, low, high, rss.size());
        // Thins the list to a handful of lines: 100 samples give a step of 12 and 9 lines, while
        // fewer than 8 samples are all printed.
        const std::size_t step = std::max<std::size_t>(1, rss.size() / 8);
        for (std::size_t i = 0; i < rss.size(); i += step) {
            std::printf("  after %lld events: %ld kB\n", rss[i].first, rss[i].second);
        }
    }
    return events > 0 ? 0 : 1;
}
