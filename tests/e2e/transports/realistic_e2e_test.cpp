// The library against a simulated reader that behaves like one in a field: the exchange time
// at the line's rate over the pty, following SetBaudRate, and timed inventories (frame trains
// with pauses, antenna by antenna) over every transport.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/reader_factory.h"
#include "sim/wire_speed.h"
#include "tests/e2e/transports/e2e_net.h"

namespace velmora::testing::e2e {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<sim::SimulatedReader> RealisticReader() {
    sim::SimConfig config;
    std::string error;
    EXPECT_TRUE(sim::SetSimOption(config, "realistic", "1", &error)) << error;
    auto readers = sim::BuildReaders(config, "", &error);
    EXPECT_EQ(readers.size(), 1u) << error;
    return readers.front();
}

std::chrono::steady_clock::duration MedianIdentification(int handle) {
    std::vector<std::chrono::steady_clock::duration> times;
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Identify(0xFF, handle), 0);
        times.push_back(std::chrono::steady_clock::now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

TEST(RealisticPty, AnExchangeTakesItsWireTimeAndFollowsSetBaudRate) {
    SimLink link(SimLinkTransport::kPty, RealisticReader());
    unsigned char address = 0xFF;
    ASSERT_EQ(link.Open(&address, 5), 0);  // 57600
    // GetReaderInformation: 5 request bytes and 18 answer bytes, 10 bits each.
    const auto wire57600 = sim::WireTime(23, 57600);  // 3.99 ms
    const auto at57600 = MedianIdentification(link.handle());
    EXPECT_GE(at57600, wire57600);
    EXPECT_LE(at57600, wire57600 * 3 / 2 + 5ms);
    ASSERT_EQ(SetBaudRate(&address, 0, link.handle()), 0);  // 9600
    const auto wire9600 = sim::WireTime(23, 9600);          // 23.96 ms
    const auto at9600 = MedianIdentification(link.handle());
    EXPECT_GE(at9600, wire9600);
    EXPECT_LE(at9600, wire9600 * 3 / 2 + 5ms);
    EXPECT_EQ(link.Close(), 0);
}

class RealisticInventory : public ::testing::TestWithParam<SimLinkTransport> {};

TEST_P(RealisticInventory, TheFrameTrainOfATimedRoundIsEveryTagOfEveryAntenna) {
    auto reader = RealisticReader();
    reader->WithState([](sim::ReaderState& s) { s.settings.antenna_mask = 0x03; });
    SimLink link(GetParam(), reader);
    ASSERT_EQ(link.Open(), 0);
    const auto start = std::chrono::steady_clock::now();
    const InventoryResult got = Inventory(link.address(), link.handle());
    const long took = MsSince(start);
    EXPECT_EQ(got.result, 1);
    const auto expected = AnsweringEpcs(*reader, 0xFF);
    EXPECT_EQ(got.ids, expected);
    EXPECT_EQ(got.count, expected.size());
    EXPECT_GE(took, 40);  // a round of the model, not memory speed
    EXPECT_EQ(link.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, RealisticInventory,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp,
                                           SimLinkTransport::kUsb),
                         TransportName);

}  // namespace
}  // namespace velmora::testing::e2e
