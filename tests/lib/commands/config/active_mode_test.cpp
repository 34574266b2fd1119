// Active-mode reads on serial and TCP links.
#include <velmora.h>

#include <gtest/gtest.h>

#include <vector>

#include "link/exchange_state.h"
#include "tests/support/frames.h"
#include "tests/support/link_fixture.h"
#include "tests/support/scripted_platform.h"

namespace velmora::testing {
namespace {

// Checks how ReadActiveModeData takes bytes from a link: on a serial port it returns what is
// already queued without waiting, on TCP it makes one receive that may wait up to 1000 ms.
// Scripted readers queue bytes with Arrive, some with a delay, and platform.now is the simulated
// clock that shows how long a call waited. Sequence fills buffers with counting bytes that wrap
// after 255, so a shifted or missing byte shows in a comparison. The TCP tests also look at the
// receive buffer in link::Exchange(), which is shared state, so their fixture resets the library
// before and after each test.
Bytes Sequence(std::size_t count, std::uint8_t first = 0) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

using SerialActiveModeTest = ScriptedSerialTest;

TEST_F(SerialActiveModeTest, NothingQueuedGivesNoDataWithCountZero) {
    std::vector<unsigned char> buffer(1000);
    // Starting at -1 shows that the call writes the count although it returns 0x0E.
    int count = -1;
    const std::uint32_t start = platform.now;
    EXPECT_EQ(ReadActiveModeData(buffer.data(), &count, kPort), 0x0E);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(platform.now, start);  // never waits
    EXPECT_TRUE(reader.writes().empty());
}

// At most 1000 bytes per call; what lies beyond stays queued for the next call.
TEST_F(SerialActiveModeTest, ReadsAtMostAThousandBytesAndLeavesTheRestQueued) {
    // The pattern starts at 7, so byte 1000 is (7 + 1000) mod 256 = 0xEF; the second call has to
    // begin with that value.
    const Bytes sent = Sequence(1500, 7);
    reader.Arrive(sent);
    std::vector<unsigned char> buffer(1000);
    int count = 0;
    ASSERT_EQ(ReadActiveModeData(buffer.data(), &count, kPort), 0);
    ASSERT_EQ(count, 1000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(sent.begin(), sent.begin() + 1000));
    // A purge during the read would throw away the 500 bytes that are still queued.
    EXPECT_EQ(reader.purges, 1);  // only the one of the open

    ASSERT_EQ(ReadActiveModeData(buffer.data(), &count, kPort), 0);
    ASSERT_EQ(count, 500);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 500), Bytes(sent.begin() + 1000, sent.end()));
    EXPECT_EQ(ReadActiveModeData(buffer.data(), &count, kPort), 0x0E);
    EXPECT_EQ(count, 0);
}

TEST_F(SerialActiveModeTest, BytesNotYetArrivedAreNotWaitedFor) {
    reader.Arrive({0x11, 0x22}, 0);
    // This byte is due 40 ms later. The call must return the first two and not hold them back for
    // it.
    reader.Arrive({0x33}, 40);
    unsigned char buffer[1000];
    int count = 0;
    ASSERT_EQ(ReadActiveModeData(buffer, &count, kPort), 0);
    EXPECT_EQ(Bytes(buffer, buffer + count), (Bytes{0x11, 0x22}));
}

TEST_F(SerialActiveModeTest, HandlesThatAreNotReadAreRefused) {
    unsigned char buffer[1000];
    int count = 1234;
    EXPECT_EQ(ReadActiveModeData(buffer, &count, 4), 0x37);  // serial, nothing open
    // For these handles the result is 0x0E with null pointers too, so the handle is judged before
    // the pointers. Handle 4 above differs because it belongs to the serial range.
    for (int handle : {0, -5, 256, 300, 20000, 65535, 70000}) {
        EXPECT_EQ(ReadActiveModeData(buffer, &count, handle), 0x0E) << handle;
        EXPECT_EQ(ReadActiveModeData(nullptr, nullptr, handle), 0x0E) << handle;
    }
    // None of the refused calls touched the count.
    EXPECT_EQ(count, 1234);
    // Only with an open port do the pointers matter: either one being null gives 0xFF.
    EXPECT_EQ(ReadActiveModeData(nullptr, &count, kPort), 0xFF);
    EXPECT_EQ(ReadActiveModeData(buffer, nullptr, kPort), 0xFF);
}

class TcpActiveModeTest : public ::testing::Test {
  protected:
    // The TCP port number also serves as the handle in the read calls.
    static constexpr int kPort = 6000;
    void SetUp() override {
        ResetLibraryState();
        ASSERT_EQ(OpenNet(kPort, "10.1.1.1"), 0);
    }
    void TearDown() override { ResetLibraryState(); }

    ScriptedPlatform platform;
    // Members are initialised in declaration order, so platform must stay above this line. The
    // peer then exists before SetUp connects to it.
    ScriptedPeer& reader = platform.AddTcpPeer("10.1.1.1", kPort);
    std::vector<unsigned char> buffer = std::vector<unsigned char>(8000);
};

TEST_F(TcpActiveModeTest, OneReceiveHandsOverWhatArrived) {
    reader.Arrive({0x11, 0x22, 0x33}, 300);
    // A stale length, to show that the receive replaces it and does not add to it.
    link::Exchange().rxLength = 99;
    int count = 0;
    const std::uint32_t start = platform.now;
    ASSERT_EQ(ReadActiveModeData(buffer.data(), &count, kPort), 0);
    // The receive ends as soon as the bytes arrive at 300 ms and does not use up the full 1000 ms.
    EXPECT_EQ(platform.now - start, 300u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + count), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(link::Exchange().rxLength, 3);
    // Four bytes are compared for a receive of three, so the one after the data must be 0.
    EXPECT_EQ(Bytes(link::Exchange().rx, link::Exchange().rx + 4), (Bytes{0x11, 0x22, 0x33, 0}));
}

// The caller gets all 8000 bytes; RxBuffer keeps only the first 6000.
TEST_F(TcpActiveModeTest, AReceiveLargerThanTheReceiveBufferReachesTheCaller) {
    // Of 9000 bytes the caller takes 8000, which leaves the 1000 that PendingBytes reports at the
    // end.
    const Bytes sent = Sequence(9000, 1);
    reader.Arrive(sent);
    int count = 0;
    ASSERT_EQ(ReadActiveModeData(buffer.data(), &count, kPort), 0);
    ASSERT_EQ(count, 8000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(sent.begin(), sent.begin() + 8000));
    EXPECT_EQ(link::Exchange().rxLength, 6000);
    EXPECT_EQ(Bytes(link::Exchange().rx, link::Exchange().rx + 6000),
              Bytes(sent.begin(), sent.begin() + 6000));
    EXPECT_EQ(reader.PendingBytes(), 1000u);
}

// The steps build on each other, since the flags set on the reader stay set. Silence and a handle
// without a socket give 0x30, while a closed peer and a failing read give 0x0E.
TEST_F(TcpActiveModeTest, SilencePeerCloseAndNoConnection) {
    int count = 55;
    std::uint32_t start = platform.now;
    EXPECT_EQ(ReadActiveModeData(buffer.data(), &count, kPort), 0x30);
    EXPECT_EQ(platform.now - start, 1000u);

    reader.peerClosed = true;
    start = platform.now;
    EXPECT_EQ(ReadActiveModeData(buffer.data(), &count, kPort), 0x0E);
    // A closed peer is noticed at once, so the clock must not move.
    EXPECT_EQ(platform.now, start);

    reader.readFails = true;
    // A byte is queued so that the failure comes from the read and not from a lack of data.
    reader.Arrive({0x01});
    EXPECT_EQ(ReadActiveModeData(buffer.data(), &count, kPort), 0x0E);

    EXPECT_EQ(ReadActiveModeData(buffer.data(), &count, 6001), 0x30);  // no socket
    EXPECT_EQ(count, 55);                                              // written on success only
}

}  // namespace
}  // namespace velmora::testing
