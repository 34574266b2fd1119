// Reader API benchmarks:
//   1. one exchange (identification) through the reader API against the same exchange through
//      the C interface, loopback TCP, alternating batches    (goal: ratio <= 1.05)
//   2. eight simulated readers answering each inventory after 20 ms: rounds per second over
//      all eight against one alone, reader API and C interface (goal: >= 7.5 for the API)
//   3. watch stop latency with an exchange in flight, beyond its end   (goal: <= 10 ms)
//   4. heap allocations per plain exchange after warm-up              (goal: 0)
//   velmora_reader_bench [--rounds R] [--exchanges N]
#include <velmora.h>
#include <velmora/reader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/alloc_counter.h"
#include "sim/fault.h"
#include "sim/posix/tcp_server.h"
#include "sim/simulated_reader.h"
#include "sim/tag_file.h"
#include "tests/reliability/fast_tcp_reader.h"
#include "tests/support/frames.h"

namespace {

using velmora::testing::Bytes;
using velmora::testing::FastTcpReader;
using velmora::testing::Response;
using Clock = std::chrono::steady_clock;

// Built once at start-up, so that the peer's share of each timed exchange is a copy and not the
// building of a frame.
const Bytes kInformationAnswer =
    Response(0x00, 0x21, 0x00, {0x03, 0x01, 0x09, 0x03, 0x3E, 0x00, 0x1E, 10, 1, 2, 3, 4});

// Chooses by the command byte, the third of the frame, so a request needs at least three bytes. An
// empty result means that the peer stays silent.
Bytes Answer(const Bytes& request) {
    return request[2] == 0x21 ? kInformationAnswer : Bytes{};
}

// Sorts its own copy, leaving the caller's list in order. The list must not be empty; for 140
// batches the result is index 70, the upper of the two middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MicrosPer(Clock::duration elapsed, int count) {
    return std::chrono::duration<double, std::micro>(elapsed).count() / count;
}

// Ends the whole process with status 1, also when a worker thread calls it, so callers need no
// error path after it.
void Fail(const char* what) {
    std::fprintf(stderr, "velmora_reader_bench: %s\n", what);
    std::exit(1);
}

velmora_reader* Open(const std::string& uri) {
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    if (velmora_open(uri.c_str(), &reader, &detail) != VELMORA_SUCCESS) Fail(detail.message);
    return reader;
}

// The information itself is dropped; only success counts, and the same holds for CInformation, its
// counterpart on the C side.
bool ApiInformation(velmora_reader* reader) {
    velmora_reader_info info;
    return velmora_get_info(reader, &info) == VELMORA_SUCCESS;
}

bool CInformation(int handle) {
    unsigned char address = 0xFF;
    unsigned short version = 0;
    unsigned char b[10];
    return GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                                &b[7], &b[8], &b[9], handle) == 0;
}

int OpenTcp(std::uint16_t port) {
    unsigned char address = 0xFF;
    int handle = -1;
    if (OpenNetPort(port, "127.0.0.1", &address, &handle) != 0) Fail("cannot open a TCP link");
    return handle;
}

// Opens two links to one peer, one for each interface, so that both sides meet the same answering
// code. Batches alternate so that a slow spell of the machine falls on both, and the medians
// discard the odd disturbed batch.
void ExchangeRatio(int rounds, int exchanges) {
    FastTcpReader peer(Answer);
    velmora_reader* reader = Open("tcp://127.0.0.1:" + std::to_string(peer.port()));
    const int handle = OpenTcp(peer.port());
    constexpr int kBatch = 100;
    std::vector<double> api, c;
    // With the defaults 7 * 2000 / 100 gives 140 batches for each side. The division drops a
    // remainder, and a product below 100 still runs one full batch.
    const int batches = std::max(1, rounds * exchanges / kBatch);
    for (int r = 0; r < batches; ++r) {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            if (!ApiInformation(reader)) Fail("reader API exchange failed");
        api.push_back(MicrosPer(Clock::now() - start, kBatch));
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            if (!CInformation(handle)) Fail("C interface exchange failed");
        c.push_back(MicrosPer(Clock::now() - start, kBatch));
    }
    const double ratio = Median(api) / Median(c);
    std::printf("%-50s API %7.1f us  C %7.1f us  ratio %.3f  (goal <= 1.05) %s\n",
                "1. identification, loopback TCP", Median(api), Median(c), ratio,
                ratio <= 1.05 ? "met" : "MISSED");
    CloseNetPort(handle);
    velmora_close(reader);
}

// Rounds per second of `threads` threads, each running `round(i)` for `seconds`.
double RoundsPerSecond(int threads, double seconds, const std::function<bool(int)>& round) {
    // Shared by all workers, hence atomic: each adds its finished rounds to done and looks at stop
    // between rounds.
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop changes i while the threads already run;
        // the rest outlives the joins and can go by reference.
        workers.emplace_back([&, i] {
            while (!stop) {
                if (!round(i)) Fail("an inventory round failed");
                ++done;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Rounds in flight are finished and counted, not cut off. The clock is therefore read after
    // the joins, so that the time covers those rounds too.
    stop = true;
    for (std::thread& w : workers)
        w.join();
    return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Makes the served counterpart of the simulated readers that Parallel opens by URI. The delay rule
// must stay the same as the one in that URI, or the two interfaces would be timed against
// different answers. The tag file fills the field because a round that finds no tags counts as
// failed.
std::shared_ptr<velmora::sim::SimulatedReader> DelayedReader() {
    auto reader = std::make_shared<velmora::sim::SimulatedReader>();
    reader->WithState([](velmora::sim::ReaderState& s) {
        velmora::sim::LoadTagFile(VELMORA_SIM_TAG_FILE, s.field, nullptr);
    });
    reader->faults().Add(*velmora::sim::ParseFaultRule("cmd=0x01,delay=20"));
    return reader;
}

// Measures one thread and then eight, for each interface. A round takes at least the 20 ms delay,
// so one thread cannot pass 50 rounds per second and eight cannot pass 400; the ratio shows how
// far the waits overlap.
void Parallel(double seconds) {
    constexpr int kReaders = 8;
    const std::string uri = "sim:?fault=cmd=0x01,delay=20";
    std::vector<velmora_reader*> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.push_back(Open(uri));
    // One buffer per reader, so that threads running at the same time never write to the same
    // memory; the C side does likewise with data.
    std::vector<std::vector<velmora_tag>> tags(kReaders, std::vector<velmora_tag>(64));
    // A round must succeed and also find a tag, so that an empty answer cannot pass for a fast
    // one.
    auto api_round = [&](int i) {
        size_t count = 0;
        return velmora_inventory(readers[i], nullptr, tags[i].data(), 64, &count) ==
                   VELMORA_SUCCESS &&
               count > 0;
    };
    const double api_one = RoundsPerSecond(1, seconds, api_round);
    const double api_eight = RoundsPerSecond(kReaders, seconds, api_round);

    // The C interface: the same readers served over loopback TCP, one handle each.
    std::vector<std::unique_ptr<velmora::sim::posix::TcpServer>> servers;
    std::vector<int> handles;
    // Start(0) returns the port it listens on, which the C handle then connects to. The servers
    // vector keeps the servers alive until the handles have been closed.
    for (int i = 0; i < kReaders; ++i) {
        servers.push_back(std::make_unique<velmora::sim::posix::TcpServer>(DelayedReader()));
        handles.push_back(OpenTcp(servers.back()->Start(0)));
    }
    std::vector<std::vector<unsigned char>> data(kReaders, std::vector<unsigned char>(6000));
    auto c_round = [&](int i) {
        unsigned char address = 0xFF, frame_byte = 0;
        unsigned int length = 0, count = 0;
        const int result =
            Inventory_G2(&address, 4, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0,
                         data[i].data(), &frame_byte, &length, &count, handles[i]);
        // Here 1 is the good result, the status of an inventory whose last frame has arrived,
        // unlike the 0 that the other C calls return.
        return result == 1 && count > 0;
    };
    const double c_one = RoundsPerSecond(1, seconds, c_round);
    const double c_eight = RoundsPerSecond(kReaders, seconds, c_round);
    std::printf("%-50s API %6.1f/s alone, %6.1f/s eight: x%.2f  (goal >= 7.5) %s\n",
                "2. inventory rounds, 8 readers (20 ms answers)", api_one, api_eight,
                api_eight / api_one, api_eight / api_one >= 7.5 ? "met" : "MISSED");
    std::printf("%-50s C   %6.1f/s alone, %6.1f/s eight: x%.2f  (one lock for all)\n", "", c_one,
                c_eight, c_eight / c_one);
    for (int handle : handles)
        CloseNetPort(handle);
    for (velmora_reader* reader : readers)
        velmora_close(reader);
}

// Carries the end of the latest round from the watch's callback to StopLatency. The mutex guards
// both values, and changed announces each new round.
struct StopProbe {
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point roundEnded{};
    long rounds = 0;
};

// Overwrites roundEnded at every round, so after a stop it holds the end of the last one reported.
void OnEvent(void* user, const velmora_event* event) {
    auto* probe = static_cast<StopProbe*>(user);
    if (event->type != VELMORA_EVENT_ROUND) return;
    const std::lock_guard lock(probe->mutex);
    probe->roundEnded = Clock::now();
    ++probe->rounds;
    probe->changed.notify_all();
}

void StopLatency(int stops) {
    // Each round's answer comes 200 ms after the request; the stop is asked for at a
    // different moment within the round each time.
    velmora_reader* reader = Open("sim:?fault=cmd=0x01,delay=200");
    std::vector<double> late;
    // Each stop gets a new probe, so the wait below cannot be satisfied by a round of an earlier
    // watch. The probe must outlive its watch, which is freed before the loop body ends.
    for (int i = 0; i < stops; ++i) {
        StopProbe probe;
        velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
        // Asks for the ROUND events that OnEvent relies on; without them the wait for the first
        // round would not end.
        options.report_rounds = 1;
        velmora_watch* watch = nullptr;
        if (velmora_watch_start(reader, &options, &OnEvent, &probe, &watch) != VELMORA_SUCCESS)
            Fail("watch start");
        {
            // Waiting for a finished round fixes the phase: the next exchange starts about now,
            // and the pause below is measured from here.
            std::unique_lock lock(probe.mutex);
            probe.changed.wait(lock, [&] { return probe.rounds >= 1; });
        }
        // Gives pauses from 20 to 179 ms, all inside the 200 ms answer: i = 0 gives 20, i = 1
        // gives 57, and i = 5 gives 20 + 185 % 160 = 45.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 37) % 160));
        velmora_watch_stop(watch);
        // Lateness runs from the end of the interrupted round, not from the stop call. If the stop
        // is asked for 57 ms into a round and returns 1 ms after its end, 1 ms is recorded and the
        // 143 ms of waiting is not.
        const auto returned = Clock::now();
        {
            const std::lock_guard lock(probe.mutex);
            late.push_back(
                std::chrono::duration<double, std::milli>(returned - probe.roundEnded).count());
        }
        velmora_watch_free(watch);
    }
    // Sorting serves both figures: the middle element is the median and the last is the worst,
    // which alone decides whether the goal is met.
    std::sort(late.begin(), late.end());
    std::printf(
        "%-50s median %.2f ms, worst %.2f ms after the exchange ended (%d stops)  "
        "(goal <= 10 ms) %s\n",
        "3. watch stop, exchange in flight", late[late.size() / 2], late.back(), stops,
        late.back() <= 10.0 ? "met" : "MISSED");
    velmora_close(reader);
}

void Allocations(int exchanges) {
    FastTcpReader peer(Answer);
    velmora_reader* reader = Open("tcp://127.0.0.1:" + std::to_string(peer.port()));
    ApiInformation(reader);  // anything made once, on first use, is not counted
    velmora::bench::StartCountingAllocations();
    // The loop does nothing but the call itself, so that the count holds no allocations of the
    // benchmark's own code.
    for (int i = 0; i < exchanges; ++i)
        ApiInformation(reader);
    const std::uint64_t n = velmora::bench::StopCountingAllocations();
    std::printf("%-50s %.3f heap allocations per exchange (%d exchanges)  (goal 0) %s\n",
                "4. velmora_get_info, loopback TCP", static_cast<double>(n) / exchanges, exchanges,
                n == 0 ? "met" : "MISSED");
    velmora_close(reader);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    int exchanges = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--exchanges") == 0) exchanges = std::atoi(argv[i + 1]);
    }
    std::printf("reader API: %d x %d exchanges each side, alternating batches of 100; median\n\n",
                rounds, exchanges);
    ExchangeRatio(rounds, exchanges);
    Parallel(2.0);
    // Twenty stops spread the pauses over the round; the reported median is then the eleventh
    // value in order.
    StopLatency(20);
    Allocations(1000);
    // A missed goal shows only in the printed text; the status is 1 only when a step fails
    // outright through Fail.
    return 0;
}
