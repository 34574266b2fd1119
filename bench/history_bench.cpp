// Figures of the read history (docs/history.md, "Figures"):
//   history_bench writes  DATABASE [READS]        a scripted producer of READS reads (default
//                                                 2,000,000; 16 readers, 2,000 tags coming and
//                                                 going) into the writer with raw = true:
//                                                 reads per second from the first read handed
//                                                 over to the last one committed, the producer's
//                                                 own hand-over rate, bytes per million reads
//   history_bench queries DATABASE [VISITS]       stores VISITS visits (default 10,000,000) in
//                                                 bulk, then times "last seen of one EPC" and
//                                                 "a one-hour window at one reader": p50, p99
// DATABASE: a SQLite file (removed first) or a postgresql:// URL (PGPASSFILE/PGPASSWORD or
// HISTORY_PASSWORD_FILE for the password). The database should be empty.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gateway/history/open_store.h"
#include "gateway/history/options.h"
#include "gateway/history/writer.h"

using namespace velmora::gateway::history;
using Clock = std::chrono::steady_clock;

namespace {

// Measures a history store from both ends, and main picks the run by its first argument. The write
// run goes the whole way through the queueing Writer, waits for it with Flush and only then opens
// the store to count what arrived. The query run leaves the Writer out: it builds finished visits
// in batches, writes them straight to the store, then times three series of 2,000 queries one
// after another. The random generators have fixed seeds, so runs with the same count use the same
// data.
constexpr std::int64_t kStart = 1798761600000;  // 2027-01-01T00:00:00Z

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::string Epc(int tag) {
    char text[32];
    std::snprintf(text, sizeof text, "E28011700000020A%08X", tag);
    return text;
}

Target TargetOf(const std::string& text) {
    const char* password = std::getenv("HISTORY_PASSWORD_FILE");
    // Text without :// is taken as a file name. The old file goes before the store is opened, so
    // visits of an earlier run are not searched or measured. A URL's database is left as it is,
    // and a missing file is no error here.
    if (text.find("://") == std::string::npos) std::remove(text.c_str());
    return ParseTarget(text, password != nullptr ? password : "");
}

int Writes(const std::string& database, long long reads) {
    HistoryOptions options;
    options.enabled = true;
    options.database = database;
    const char* password = std::getenv("HISTORY_PASSWORD_FILE");
    if (password != nullptr && database.find("://") != std::string::npos)
        options.password_file = password;
    options.gateway_id = "bench";
    options.raw = true;
    // Holds the default run whole: 2,000,000 reads plus 10,000 arrivals and 10,000 departures are
    // 2,020,000 items.
    options.queue_items = 4000000;
    if (database.find("://") == std::string::npos) std::remove(database.c_str());
    Settings settings = Resolve(options);
    Writer writer(settings,
                  [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    // 16 readers, 2,000 tags; each tag stays at its reader for 200 reads, then goes.
    constexpr int kReaders = 16;
    constexpr int kTags = 2000;
    std::vector<int> left(kTags, 0);
    std::mt19937 random(7);
    const auto begin = Clock::now();
    std::int64_t time = kStart;
    for (long long i = 0; i < reads; ++i) {
        const int tag = static_cast<int>(i % kTags);
        const std::string reader = "reader" + std::to_string(1 + tag % kReaders);
        Item item;
        item.reader = reader;
        item.epc = Epc(tag);
        item.antenna = 1 + static_cast<int>(random() % 4);
        item.rssi = -40 - static_cast<int>(random() % 30);
        item.time_ms = time;
        // left counts down the reads of the current visit, and 0 means the tag is away. A full
        // visit is pushed as Appeared, 200 times Seen, Gone. In the default run each tag gets
        // 1,000 reads, five full visits; other counts can end with visits still open.
        if (left[tag] == 0) {
            item.kind = Item::Kind::Appeared;
            writer.Push(item);
            left[tag] = 200;
        }
        item.kind = Item::Kind::Seen;
        writer.Push(item);
        if (--left[tag] == 0) {
            item.kind = Item::Kind::Gone;
            writer.Push(item);
        }
        // One step of 10 ms per turn through all tags, taken after tag 0, so a visit of 200 reads
        // spans 1,990 ms.
        if (i % kTags == 0) time += 10;
    }
    // The producer is done here but the writer may not be: the hand-over rate uses this moment,
    // the written rate the one after Flush.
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
    const std::int64_t bytes = store->SizeBytes();
    std::printf("%s: %lld reads, %llu visit rows written, %llu dropped\n", store->Engine().c_str(),
                reads, static_cast<unsigned long long>(stats.visits_written),
                static_cast<unsigned long long>(stats.dropped_reads));
    std::printf("  producer hand-over: %.0f reads/s\n", reads / Seconds(handed - begin));
    std::printf("  written: %.0f reads/s (first read handed over to the last committed, %.1f s)\n",
                reads / Seconds(done - begin), Seconds(done - begin));
    std::printf("  stored: %lld visits, %lld reads; %.1f MB, %.1f MB per million reads\n",
                static_cast<long long>(counts.visits), static_cast<long long>(counts.reads),
                bytes / 1e6, bytes / 1e6 / (static_cast<double>(counts.reads) / 1e6));
    return 0;
}

struct Percentiles {
    double p50, p99, max;
};

// ms must not be empty. Of 2,000 samples p50 is index 1000 and p99 index 1980, which leaves 20
// samples, that one included, at p99 or slower.
Percentiles Of(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back()};
}

int Queries(const std::string& database, long long visits) {
    const Target target = TargetOf(database);
    auto store = OpenStore(target);
    constexpr int kReaders = 16;
    constexpr int kTags = 100000;
    // Visits of 1 s to 10 min, their starts spread evenly over the span (about 30 days for 10
    // million), at random readers and antennas.
    const std::int64_t span = 30LL * 86400000;
    std::mt19937_64 random(11);
    const auto begin = Clock::now();
    Batch batch;
    const long long per_batch = 50000;
    for (long long i = 0; i < visits; ++i) {
        Visit v;
        v.gateway = "bench";
        v.id = i + 1;
        v.reader = "reader" + std::to_string(1 + random() % kReaders);
        v.antenna = static_cast<int>(1 + random() % 4);
        v.epc = Epc(static_cast<int>(random() % kTags));
        // Multiplying before dividing keeps the fraction from being lost at each step: 10,000,000
        // visits lie 259.2 ms apart and start at 0, 259, 518, 777, 1036 and 1296 ms. The product
        // reaches about 2.6e16 at that count, well within 64 bits.
        v.first_seen_ms = kStart + span * i / visits;
        v.last_seen_ms = v.first_seen_ms + 1000 + static_cast<std::int64_t>(random() % 599000);
        v.reads = 1 + static_cast<std::int64_t>(random() % 500);
        v.peak_rssi = -40;
        v.rssi_sum = v.reads * -55;
        v.gone_ms = v.last_seen_ms + 3000;
        v.ended = "gone";
        // Has to come before the move, after which v is not to be read. The batch carries its
        // longest visit along with the rows, and both start afresh with each new Batch.
        batch.longest_visit_ms = std::max(batch.longest_visit_ms, v.last_seen_ms - v.first_seen_ms);
        batch.visits.push_back(std::move(v));
        // The second condition writes the rest: 120,000 visits go out as 50,000, 50,000 and
        // 20,000.
        if (static_cast<long long>(batch.visits.size()) == per_batch || i + 1 == visits) {
            store->Write(batch);
            batch = Batch{};
        }
    }
    std::printf("%s: %lld visits stored in %.0f s (%.0f MB)\n", store->Engine().c_str(), visits,
                Seconds(Clock::now() - begin), store->SizeBytes() / 1e6);
    const auto analyze = Clock::now();
    // Runs after the load and before the first query, with a time of its own, so neither figure
    // includes it.
    store->Analyze();
    std::printf("  analyzed in %.0f s\n", Seconds(Clock::now() - analyze));
    auto time_it = [&](auto query) {
        std::vector<double> ms;
        // The queries add their row counts to rows, which is divided by 2000.0 when printed; that
        // figure has to follow this one.
        for (int i = 0; i < 2000; ++i) {
            const auto start = Clock::now();
            query();
            ms.push_back(Seconds(Clock::now() - start) * 1000);
        }
        return Of(ms);
    };
    std::size_t rows = 0;
    const Percentiles last_seen = time_it([&] {
        // As GET /api/v1/tags/{epc}/history: the newest 100 visits of the tag, its last read.
        Filter filter;
        filter.epc = Epc(static_cast<int>(random() % kTags));
        filter.limit = 100;
        // With the default count a tag has 100 visits on average. The limit cuts off tags that
        // have more, so the printed average is of rows returned, not of visits stored.
        const Page<Visit> page = store->Visits(filter);
        rows += page.rows.size();
    });
    std::printf(
        "  last seen of one EPC: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%.1f visits per tag on "
        "average)\n",
        last_seen.p50, last_seen.p99, last_seen.max, rows / 2000.0);
    rows = 0;
    const Percentiles window = time_it([&] {
        // As GET /api/v1/history/visits?reader=R&since=T&until=T+1h: the first page of 100.
        Filter filter;
        filter.reader = "reader" + std::to_string(1 + random() % kReaders);
        // The start is drawn from the span less one hour, so the window cannot reach past the end
        // of the span. The default count gives about 868 visit starts per reader and hour, far
        // more than the page of 100 holds.
        filter.since_ms = kStart + static_cast<std::int64_t>(
                                       random() % static_cast<std::uint64_t>(span - 3600000));
        filter.until_ms = *filter.since_ms + 3600000;
        filter.limit = 100;
        rows += store->Visits(filter).rows.size();
    });
    std::printf(
        "  one-hour window at one reader (first page of 100): p50 %.2f ms, p99 %.2f ms, max %.2f "
        "ms (%.0f rows)\n",
        window.p50, window.p99, window.max, rows / 2000.0);
    rows = 0;
    const Percentiles whole = time_it([&] {
        // Every visit of the hour at the reader, page after page.
        Filter filter;
        filter.reader = "reader" + std::to_string(1 + random() % kReaders);
        filter.since_ms = kStart + static_cast<std::int64_t>(
                                       random() % static_cast<std::uint64_t>(span - 3600000));
        filter.until_ms = *filter.since_ms + 3600000;
        filter.limit = 1000;
        for (;;) {
            const Page<Visit> page = store->Visits(filter);
            rows += page.rows.size();
            // Follows next until a page has none, with all pages inside one timed sample. At about
            // 868 starts an hour, a single page of 1,000 often holds the window.
            if (!page.next) break;
            filter.after = page.next;
        }
    });
    std::printf(
        "  one-hour window at one reader, every page of 1000: p50 %.2f ms, p99 %.2f ms, max %.2f "
        "ms (%.0f rows)\n",
        whole.p50, whole.p99, whole.max, rows / 2000.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: history_bench writes|queries DATABASE [COUNT]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string database = argv[2];
    // Exceptions from either run end as one line and exit code 1; a wrong command line gives 2.
    try {
        if (mode == "writes") return Writes(database, argc > 3 ? std::atoll(argv[3]) : 2000000);
        if (mode == "queries") return Queries(database, argc > 3 ? std::atoll(argv[3]) : 10000000);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "history_bench: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: history_bench writes|queries DATABASE [COUNT]\n");
    return 2;
}
