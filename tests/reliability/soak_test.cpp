// The soak, run only with VELMORA_SOAK=1 (it takes minutes): 200,000 exchanges over a TCP
// connection and over a pseudo-terminal, and 10,000 open and close cycles, with the
// process's resident memory and open descriptors taken before and after. Both must stay
// flat: nothing the library does per exchange or per link may accumulate.
#include <velmora.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/reliability/fast_tcp_reader.h"
#include "tests/reliability/sim_links.h"
#include "tests/support/frames.h"
#include "tests/support/pty_reader.h"

namespace velmora::testing {
namespace {

// Resident memory may move a little with the allocator's caches; a leak of even a few bytes
// per exchange would pass this by far.
constexpr long kRssSlackKb = 1024;

int Count(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* on = std::getenv("VELMORA_SOAK");
        if (on == nullptr || std::string(on) != "1") GTEST_SKIP() << "set VELMORA_SOAK=1 to run";
    }

    void Report(const char* what, long rss_before, long rss_after, int fd_before, int fd_after) {
        std::printf("%s: resident %ld kB -> %ld kB, descriptors %d -> %d\n", what, rss_before,
                    rss_after, fd_before, fd_after);
        RecordProperty("rss_before_kb", std::to_string(rss_before));
        RecordProperty("rss_after_kb", std::to_string(rss_after));
        RecordProperty("fd_before", std::to_string(fd_before));
        RecordProperty("fd_after", std::to_string(fd_after));
        EXPECT_LE(rss_after - rss_before, kRssSlackKb);
        EXPECT_EQ(fd_after, fd_before);
    }

    void Exchanges(SimTransport transport, const std::string& over) {
        const int total = Count("VELMORA_SOAK_EXCHANGES", 200000);
        SimLink link(transport, 70, 0x21);
        ASSERT_TRUE(link.ok());
        // Warm up, so that buffers made once (the thread's, the allocator's) are counted out.
        for (int n = 0; n < 1000; ++n)
            ASSERT_TRUE(SerialNumberMatches(link));
        const long rss = ResidentKb();
        const int fds = OpenDescriptors();
        int wrong = 0;
        for (int n = 0; n < total; ++n)
            if (!(n % 2 == 0 ? SerialNumberMatches(link) : InformationMatches(link))) ++wrong;
        EXPECT_EQ(wrong, 0);
        Report((std::to_string(total) + " exchanges over " + over).c_str(), rss, ResidentKb(), fds,
               OpenDescriptors());
    }
};

TEST_F(Soak, ExchangesOverTcp) {
    Exchanges(SimTransport::Tcp, "TCP");
}

TEST_F(Soak, ExchangesOverAPty) {
    Exchanges(SimTransport::Pty, "a pty");
}

TEST_F(Soak, OpenAndCloseCyclesOverAPty) {
    const int cycles = Count("VELMORA_SOAK_CYCLES", 10000);
    SimLink pty(SimTransport::Pty, 71, 0x22);
    ASSERT_TRUE(pty.ok());
    for (int n = 0; n < 50; ++n)
        ASSERT_TRUE(pty.Close() == 0 && pty.Open() == 0);
    const long rss = ResidentKb();
    const int fds = OpenDescriptors();
    int failed = 0;
    for (int n = 0; n < cycles; ++n)
        if (pty.Close() != 0 || pty.Open() != 0) ++failed;  // every open identifies
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(pty.ok() && SerialNumberMatches(pty));
    Report((std::to_string(cycles) + " open and close cycles over a pty").c_str(), rss,
           ResidentKb(), fds, OpenDescriptors());
}

// Over TCP the reader is the single-threaded one, so that the figures are the library's
// (the simulated reader's server keeps a thread per connection it accepted).
TEST_F(Soak, OpenAndCloseCyclesOverTcp) {
    const int cycles = Count("VELMORA_SOAK_CYCLES", 10000);
    FastTcpReader reader([](const Bytes& request) {
        return request[2] == 0x21 ? IdentificationAnswer(0x23) : Response(0x23, request[2], 0);
    });
    const int port = reader.port();
    auto cycle = [port] {
        unsigned char address = 0xFF;
        int handle = -1;
        const int opened = OpenNetPort(port, "127.0.0.1", &address, &handle);
        return opened == 0 && address == 0x23 && handle == port && CloseNetPort(port) == 0;
    };
    // The reader closes its side of a connection when it sees the close: let it.
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    for (int n = 0; n < 50; ++n)
        ASSERT_TRUE(cycle());
    settle();
    const long rss = ResidentKb();
    const int fds = OpenDescriptors();
    int failed = 0;
    for (int n = 0; n < cycles; ++n)
        if (!cycle()) ++failed;
    EXPECT_EQ(failed, 0);
    settle();
    Report((std::to_string(cycles) + " open and close cycles over TCP").c_str(), rss, ResidentKb(),
           fds, OpenDescriptors());
}

}  // namespace
}  // namespace velmora::testing
