// The TCP link against the simulated reader on loopback: several links at once, an answer
// split across segments, a reader that drops the connection, a late answer.
#include <gtest/gtest.h>

#include <thread>

#include "sim/fault.h"
#include "tests/e2e/transports/e2e_net.h"

namespace velmora::testing::e2e {
namespace {

void AddFault(sim::SimulatedReader& reader, const char* text) {
    const auto rule = sim::ParseFaultRule(text);
    ASSERT_TRUE(rule.has_value()) << text;
    reader.faults().Add(*rule);
}

class TcpEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(link_.Open(), 0); }
    SimLink link_{SimLinkTransport::kTcp};
};

TEST(TcpLinks, SeveralReadersOnDifferentPortsAtOnce) {
    std::vector<std::unique_ptr<SimLink>> links;
    for (unsigned char n = 1; n <= 3; ++n) {
        auto reader = std::make_shared<sim::SimulatedReader>();
        reader->WithState([&](sim::ReaderState& s) {
            s.settings.address = n;
            s.settings.serial_number = 0x1000u + n;
        });
        links.push_back(std::make_unique<SimLink>(SimLinkTransport::kTcp, reader));
        unsigned char address = 0xFF;
        ASSERT_EQ(links.back()->Open(&address), 0);
        EXPECT_EQ(address, n);
        EXPECT_EQ(links.back()->handle(), links.back()->tcp_port());
    }
    // Each handle reaches its own reader, in any order.
    for (int i = 2; i >= 0; --i) {
        unsigned int serial = 0;
        ASSERT_EQ(SerialNumber(0xFF, links[static_cast<std::size_t>(i)]->handle(), &serial), 0);
        EXPECT_EQ(serial, 0x1001u + static_cast<unsigned int>(i));
    }
    // Closing one leaves the others working; closing twice is harmless.
    const int first = links[0]->handle();
    EXPECT_EQ(CloseNetPort(first), 0);
    EXPECT_EQ(CloseNetPort(first), 0);
    unsigned int serial = 0;
    EXPECT_EQ(SerialNumber(0xFF, first, &serial), 0x30);
    EXPECT_EQ(SerialNumber(0xFF, links[1]->handle(), &serial), 0);
    EXPECT_EQ(serial, 0x1002u);
}

TEST_F(TcpEndToEnd, AlreadyOpenPortIsRefused) {
    unsigned char address = 0xFF;
    int handle = 1234;
    EXPECT_EQ(OpenNetPort(link_.tcp_port(), "127.0.0.1", &address, &handle), 0x35);
    EXPECT_EQ(handle, 1234);
}

TEST_F(TcpEndToEnd, MultiFrameInventorySplitAcrossSegments) {
    const InventoryResult whole = Inventory(link_.address(), link_.handle());
    ASSERT_EQ(whole.result, 1);
    const int whole_length = GetLastReceiveCount();
    ASSERT_GT(whole_length, 256);  // several frames
    // Pieces of 7 bytes, 3 ms apart: frame boundaries fall inside segments.
    AddFault(link_.reader(), "cmd=0x01,times=1,split=7:3");
    const InventoryResult split = Inventory(link_.address(), link_.handle());
    EXPECT_EQ(split.result, 1);
    EXPECT_EQ(split.ids, whole.ids);
    EXPECT_EQ(split.count, whole.count);
    EXPECT_EQ(GetLastReceiveCount(), whole_length);
}

TEST_F(TcpEndToEnd, ReaderClosingMidExchangeEndsAtTheLimitAndTheLinkReopens) {
    // The reader takes the request and drops the connection without answering.
    AddFault(link_.reader(), "cmd=0x4C,times=1,silent,close");
    unsigned int serial = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SerialNumber(link_.address(), link_.handle(), &serial), 0x30);
    EXPECT_GE(MsSince(start), 900);
    EXPECT_LT(MsSince(start), 2500);
    // The dropped connection is not noticed as such: the link stays dead until closed.
    EXPECT_EQ(SerialNumber(link_.address(), link_.handle(), &serial), 0x30);
    EXPECT_EQ(CloseNetPort(link_.handle()), 0);
    ASSERT_EQ(link_.Open(), 0);
    EXPECT_EQ(SerialNumber(link_.address(), link_.handle(), &serial), 0);
    EXPECT_EQ(serial, 0x00012345u);
}

TEST_F(TcpEndToEnd, LateAnswerIsDiscardedBeforeTheNextSend) {
    // The identification answer comes 1.5 s late, after the receive gave up at its
    // no-data limit.
    AddFault(link_.reader(), "cmd=0x21,times=1,delay=1500");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Identify(link_.address(), link_.handle()), 0x30);
    std::this_thread::sleep_for(std::chrono::milliseconds(1800 - MsSince(start)));
    // The late identification answer waits on the socket; the next exchange must not take
    // it for its own (it would give 0xEE).
    unsigned int serial = 0;
    EXPECT_EQ(SerialNumber(link_.address(), link_.handle(), &serial), 0);
    EXPECT_EQ(serial, 0x00012345u);
}

TEST_F(TcpEndToEnd, GenTwoReadWriteReadBack) {
    const Bytes epc = EpcOf(link_.reader(), 3);
    unsigned char address = link_.address();
    unsigned int error_code = 0;
    unsigned char before[16] = {};
    ASSERT_EQ(ReadData_G2(&address, epc.data(), 6, kUserBank, 0, 8, kNoPassword, 0, nullptr, 0,
                          nullptr, before, &error_code, link_.handle()),
              0);
    EXPECT_EQ(std::string(before, before + 16), "Hello from tag 3");
    const Bytes words = {'V', 'e', 'l', 'm'};
    ASSERT_EQ(WriteData_G2(&address, epc.data(), 2, 6, kUserBank, 0, words.data(), kNoPassword, 0,
                           nullptr, 0, nullptr, &error_code, link_.handle()),
              0);
    unsigned char after[16] = {};
    ASSERT_EQ(ReadData_G2(&address, epc.data(), 6, kUserBank, 0, 8, kNoPassword, 0, nullptr, 0,
                          nullptr, after, &error_code, link_.handle()),
              0);
    EXPECT_EQ(std::string(after, after + 16), "Velmo from tag 3");
}

}  // namespace
}  // namespace velmora::testing::e2e
