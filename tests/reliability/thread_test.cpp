// Eight threads at once, each on its own link to its own simulated reader (four
// pseudo-terminals, four TCP connections), 2000 exchanges each: the library serialises the
// calls with its one lock, so every answer is the right reader's, whole.
#include <velmora.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/reliability/sim_links.h"

namespace velmora::testing {
namespace {

TEST(Threads, EightLinksAtOnceEveryAnswerIsTheRightReaders) {
    constexpr int kThreads = 8;
    constexpr int kExchanges = 2000;
    std::vector<std::unique_ptr<SimLink>> links;
    for (int i = 0; i < kThreads; ++i) {
        const auto transport = i % 2 == 0 ? SimTransport::Pty : SimTransport::Tcp;
        links.push_back(std::make_unique<SimLink>(transport, 60 + i, 0x10 + i));
        ASSERT_TRUE(links.back()->ok()) << "link " << i;
    }

    std::atomic<int> wrong{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            SimLink& link = *links[i];
            for (int n = 0; n < kExchanges; ++n) {
                const bool right =
                    n % 2 == 0 ? SerialNumberMatches(link) : InformationMatches(link);
                if (!right) wrong++;
                done++;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(done.load(), kThreads * kExchanges);
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace velmora::testing
