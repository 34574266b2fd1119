// Velmora benchmarks: the library beside a raw client on the same peer, for
//   1. GetReaderInformation over loopback TCP          (goal: ratio <= 1.10)
//   2. GetReaderInformation over a pseudo-terminal     (goal: ratio <= 1.15)
//   3. Inventory_G2 of 200 tags, a multi-frame answer  (goal: ratio <= 1.10)
//   4. CPU time while a receive waits out a 2 s limit  (goal: < 20 ms)
//   5. heap allocations per exchange                   (goal: 0)
// and, with --callgrind N, N GetReaderInformation exchanges over TCP for an instruction
// count under valgrind (scripts/bench.sh runs it).
//   velmora_bench [--rounds R] [--exchanges N] | --callgrind N
#include <velmora.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/raw_clients.h"
#include "tests/reliability/fast_tcp_reader.h"
#include "tests/support/frames.h"
#include "tests/support/pty_reader.h"

namespace {

using velmora::bench::RawClient;
using velmora::testing::Bytes;
using velmora::testing::FastTcpReader;
using velmora::testing::PtyReader;
using velmora::testing::Request;
using velmora::testing::Response;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kAddress = 0x00;
constexpr int kPtyPort = 90;
constexpr int kInventoryTags = 200;
constexpr int kTagsPerFrame = 17;

const Bytes kInformationRequest = Request(0xFF, 0x21);
const Bytes kInformationAnswer =
    Response(kAddress, 0x21, 0x00, {0x03, 0x01, 0x09, 0x03, 0x3E, 0x00, 0x1E, 10, 1, 2, 3, 4});

// 200 tags of a 12-byte EPC and a signal byte, 17 to a frame; every frame but the last has
// Status 3 (more to come), the last Status 1.
Bytes InventoryTrain() {
    Bytes train;
    for (int first = 0; first < kInventoryTags; first += kTagsPerFrame) {
        const int count = std::min(kTagsPerFrame, kInventoryTags - first);
        Bytes data{0x01, static_cast<std::uint8_t>(count)};
        for (int t = first; t < first + count; ++t) {
            data.push_back(12);
            for (int b = 0; b < 12; ++b)
                data.push_back(static_cast<std::uint8_t>(t * 7 + b));
            data.push_back(0x50);
        }
        const bool last = first + count >= kInventoryTags;
        const Bytes frame = Response(kAddress, 0x01, last ? 0x01 : 0x03, data);
        train.insert(train.end(), frame.begin(), frame.end());
    }
    return train;
}
const Bytes kInventoryAnswer = InventoryTrain();
const Bytes kInventoryRequest = Request(kAddress, 0x01, {0x04, 0x0A});

// The fast peer: identification and inventory answered at once; the tag-buffer request
// (0x43) never, so that a receive waits out its limit.
Bytes Answer(const Bytes& request) {
    switch (request[2]) {
        case 0x21:
            return kInformationAnswer;
        case 0x01:
            return kInventoryAnswer;
        default:
            return {};
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MicrosPer(Clock::duration elapsed, int count) {
    return std::chrono::duration<double, std::micro>(elapsed).count() / count;
}

struct Figures {
    double library;
    double raw;
    double worstLibrary;  // slowest single library exchange, µs
};

// Alternates short batches of library and raw exchanges (so that both sides see the same
// state of the machine) and takes the median batch of each side.
Figures Compare(int rounds, int exchanges, const std::function<bool()>& library,
                const std::function<bool()>& raw) {
    constexpr int kBatch = 100;
    std::vector<double> lib, bare;
    double worst = 0;
    const int batches = std::max(1, rounds * exchanges / kBatch);
    for (int r = 0; r < batches; ++r) {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            const auto one = Clock::now();
            if (!library()) {
                std::fprintf(stderr, "library exchange failed (batch %d, exchange %d)\n", r, i);
                std::exit(1);
            }
            worst = std::max(worst, MicrosPer(Clock::now() - one, 1));
        }
        lib.push_back(MicrosPer(Clock::now() - start, kBatch));
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            if (!raw()) {
                std::fprintf(stderr, "raw exchange failed\n");
                std::exit(1);
            }
        }
        bare.push_back(MicrosPer(Clock::now() - start, kBatch));
    }
    return {Median(lib), Median(bare), worst};
}

void PrintRatio(const char* what, const Figures& f, double goal) {
    const double ratio = f.library / f.raw;
    std::printf("%-44s library %8.1f us  raw %8.1f us  ratio %.3f  (goal <= %.2f) %s\n", what,
                f.library, f.raw, ratio, goal, ratio <= goal ? "met" : "MISSED");
    std::printf("%-44s slowest library exchange %.0f us\n", "", f.worstLibrary);
}

bool Information(int handle) {
    unsigned char address = 0xFF;
    unsigned short version = 0;
    unsigned char b[10];
    const int result = GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4],
                                            &b[5], &b[6], &b[7], &b[8], &b[9], handle);
    if (result != 0) std::fprintf(stderr, "GetReaderInformation on %d: 0x%02X\n", handle, result);
    return result == 0;
}

std::vector<unsigned char> g_tagData(6000);
bool Inventory(int handle) {
    unsigned char address = kAddress;
    unsigned char frame_byte = 0;
    unsigned int length = 0, count = 0;
    const int result = Inventory_G2(&address, 0x04, 0x0A, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0,
                                    0, 0, g_tagData.data(), &frame_byte, &length, &count, handle);
    return result == 1 && count == kInventoryTags;
}

int OpenTcp(std::uint16_t port) {
    unsigned char address = 0xFF;
    int handle = -1;
    if (OpenNetPort(port, "127.0.0.1", &address, &handle) != 0) {
        std::fprintf(stderr, "cannot open the TCP link\n");
        std::exit(1);
    }
    return handle;
}

int OpenPty(const std::string& path, int port) {
    SetComPortDevice(port, path.c_str());
    unsigned char address = 0xFF;
    int handle = -1;
    if (OpenComPort(port, &address, VELMORA_BAUD_115200, &handle) != 0) {
        std::fprintf(stderr, "cannot open the pty link\n");
        std::exit(1);
    }
    return handle;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A tag-buffer information request that no answer follows: the receive waits 2 s.
void SilentWait(const char* what, int handle) {
    static std::vector<unsigned char> buffer(6000);
    int count = 0;
    unsigned char address = kAddress;
    const double cpu = ThreadCpuMs();
    const auto start = Clock::now();
    const int result = GetTagBufferInfo(&address, buffer.data(), &count, handle);
    const double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double used = ThreadCpuMs() - cpu;
    std::printf("%-44s result 0x%02X after %6.0f ms, CPU %6.2f ms  (goal < 20 ms) %s\n", what,
                result, wall_ms, used, used < 20.0 ? "met" : "MISSED");
}

void Allocations(const char* what, int exchanges, const std::function<bool()>& exchange) {
    exchange();  // anything made once, on first use, is not counted
    velmora::bench::StartCountingAllocations();
    for (int i = 0; i < exchanges; ++i)
        exchange();
    const std::uint64_t n = velmora::bench::StopCountingAllocations();
    const double per = static_cast<double>(n) / exchanges;
    std::printf("%-44s %.3f heap allocations per exchange  (goal 0) %s\n", what, per,
                n == 0 ? "met" : "MISSED");
}

int Callgrind(int exchanges) {
    FastTcpReader peer(Answer);
    const int handle = OpenTcp(peer.port());
    for (int i = 0; i < exchanges; ++i)
        if (!Information(handle)) return 1;
    CloseNetPort(handle);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    int exchanges = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--callgrind") == 0) return Callgrind(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--exchanges") == 0) exchanges = std::atoi(argv[i + 1]);
    }

    FastTcpReader tcp_peer(Answer);
    const int tcp = OpenTcp(tcp_peer.port());
    RawClient tcp_raw = RawClient::Tcp(tcp_peer.port());
    // Library and raw client each get a pseudo-terminal of their own, served alike.
    PtyReader pty_peer(Answer);
    PtyReader pty_raw_peer(Answer);
    const int pty = OpenPty(pty_peer.path(), kPtyPort);
    RawClient pty_raw = RawClient::Pty(pty_raw_peer.path());
    if (!tcp_raw.ok() || !pty_raw.ok()) {
        std::fprintf(stderr, "cannot open the raw clients\n");
        return 1;
    }

    std::printf("%d x %d exchanges each side, in alternating batches of 100; median batch\n\n",
                rounds, exchanges);
    PrintRatio(
        "1. GetReaderInformation, loopback TCP",
        Compare(
            rounds, exchanges, [&] { return Information(tcp); },
            [&] { return tcp_raw.Exchange(kInformationRequest, kInformationAnswer.size()); }),
        1.10);
    PrintRatio(
        "2. GetReaderInformation, pseudo-terminal",
        Compare(
            rounds, exchanges, [&] { return Information(pty); },
            [&] { return pty_raw.Exchange(kInformationRequest, kInformationAnswer.size()); }),
        1.15);
    std::printf("   (inventory answer: %zu bytes in %d frames)\n", kInventoryAnswer.size(),
                (kInventoryTags + kTagsPerFrame - 1) / kTagsPerFrame);
    PrintRatio("3. Inventory_G2 of 200 tags, loopback TCP",
               Compare(
                   rounds, exchanges / 4, [&] { return Inventory(tcp); },
                   [&] { return tcp_raw.Exchange(kInventoryRequest, kInventoryAnswer.size()); }),
               1.10);
    PrintRatio("3. Inventory_G2 of 200 tags, pseudo-terminal",
               Compare(
                   rounds, exchanges / 4, [&] { return Inventory(pty); },
                   [&] { return pty_raw.Exchange(kInventoryRequest, kInventoryAnswer.size()); }),
               1.10);
    // The serial receive reads at most 100 bytes at a time; the same reads, raw:
    PrintRatio(
        "   the same, raw client reading 100 at a time",
        Compare(
            rounds, exchanges / 4, [&] { return Inventory(pty); },
            [&] { return pty_raw.Exchange(kInventoryRequest, kInventoryAnswer.size(), 100); }),
        1.10);
    std::printf("\n");

    SilentWait("4. 2 s wait, silent TCP link", tcp);
    SilentWait("4. 2 s wait, silent pseudo-terminal", pty);
    {
        auto closing = std::make_unique<FastTcpReader>(Answer);
        const int closed = OpenTcp(closing->port());
        closing.reset();  // the peer closes its end
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SilentWait("4. 2 s wait, TCP link whose peer closed", closed);
        CloseNetPort(closed);
    }
    std::printf("\n");

    Allocations("5. GetReaderInformation, loopback TCP", 1000, [&] { return Information(tcp); });
    Allocations("5. GetReaderInformation, pseudo-terminal", 1000, [&] { return Information(pty); });
    Allocations("5. Inventory_G2 of 200 tags, loopback TCP", 200, [&] { return Inventory(tcp); });

    CloseNetPort(tcp);
    CloseSpecComPort(pty);
    return 0;
}
