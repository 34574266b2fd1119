// Every transport end to end against the simulated reader: open and identify, an inventory
// of the sample tags, and a write read back.
#include <gtest/gtest.h>

#include "tests/e2e/transports/e2e_net.h"

namespace velmora::testing::e2e {
namespace {

// gtest constructs a new fixture for each test and parameter, so every run starts with its own
// unopened SimLink.
class OverEveryTransport : public ::testing::TestWithParam<SimLinkTransport> {
  protected:
    SimLink link_{GetParam()};
};

TEST_P(OverEveryTransport, OpenIdentifiesTheReaderAndWritesItsAddressBack) {
    // The state is set before Open because the identification there must report it. Both values
    // differ from the 0xFF and 0 the locals start with, so a match shows that the calls wrote
    // them.
    link_.reader().WithState([](sim::ReaderState& s) {
        s.settings.address = 0x07;
        s.settings.scan_time = 12;
    });
    unsigned char address = 0xFF;
    ASSERT_EQ(link_.Open(&address), 0);
    EXPECT_EQ(address, 0x07);
    // The handle's meaning depends on the link: the COM port number, the TCP port number, or for
    // USB a slot counted from 256.
    switch (GetParam()) {
        case SimLinkTransport::kPty:
            EXPECT_EQ(link_.handle(), SimLink::kComPort);
            break;
        case SimLinkTransport::kTcp:
            EXPECT_EQ(link_.handle(), link_.tcp_port());
            break;
        case SimLinkTransport::kUsb:
            EXPECT_EQ(link_.handle(), 256);
            break;
    }
    unsigned char scan_time = 0;
    EXPECT_EQ(Identify(0x07, link_.handle(), &scan_time), 0);
    EXPECT_EQ(scan_time, 12);
    // Another address gets no answer.
    unsigned int serial = 0;
    EXPECT_EQ(SerialNumber(0x09, link_.handle(), &serial), 0x30);
    EXPECT_EQ(link_.Close(), 0);
}

TEST_P(OverEveryTransport, InventoryFindsEverySampleTag) {
    ASSERT_EQ(link_.Open(), 0);
    const InventoryResult found = Inventory(link_.address(), link_.handle());
    // A complete inventory returns 1, not the 0 that the other calls give on success.
    EXPECT_EQ(found.result, 1);
    EXPECT_EQ(found.ids, AnsweringEpcs(link_.reader(), kAllAntennas));
    EXPECT_EQ(found.count, found.ids.size());
    EXPECT_GT(GetLastReceiveCount(), 256);  // more than one frame
}

TEST_P(OverEveryTransport, WriteThenReadBack) {
    ASSERT_EQ(link_.Open(), 0);
    const Bytes epc = EpcOf(link_.reader(), 4);
    const Bytes words = {0xCA, 0xFE, 0xBA, 0xBE, 0x12, 0x34};
    unsigned char address = link_.address();
    unsigned int error_code = 0;
    // Three words, the 6 bytes of the array, go to the user bank from word 1 on. The read below
    // uses the same start and count.
    ASSERT_EQ(WriteData_G2(&address, epc.data(), 3, 6, kUserBank, 1, words.data(), kNoPassword, 0,
                           nullptr, 0, nullptr, &error_code, link_.handle()),
              0);
    // The error code started at 0, so this shows that a successful write also sets it, to all
    // ones.
    EXPECT_EQ(error_code, 0xFFFFFFFFu);
    unsigned char back[16] = {};
    ASSERT_EQ(ReadData_G2(&address, epc.data(), 6, kUserBank, 1, 3, kNoPassword, 0, nullptr, 0,
                          nullptr, back, &error_code, link_.handle()),
              0);
    EXPECT_EQ(Bytes(back, back + 6), words);
    EXPECT_EQ(back[6], 0);  // no more than 2 x word count bytes copied
}

INSTANTIATE_TEST_SUITE_P(Links, OverEveryTransport,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp,
                                           SimLinkTransport::kUsb),
                         [](const auto& param) { return NameOf(param.param); });

}  // namespace
}  // namespace velmora::testing::e2e
