// The single-frame receive (GetDataFromPort) on the scripted serial link: completion,
// chunking, every time limit to the millisecond, and the bounds of the receive buffer.
#include <velmora.h>

#include <gtest/gtest.h>

#include <vector>

#include "link/exchange_state.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

class ReceiveFrameTest : public ScriptedSerialTest {
  protected:
    // Sends a byte so the prepared answer is scheduled, then receives.
    int SendAndReceive() {
        unsigned char request[5] = {0x04, 0xFF, 0x21, 0x19, 0x95};
        EXPECT_EQ(SendDataToPort(request, 5, kPort), 0);
        start = platform.now;
        return GetDataFromPort(buffer.data(), &count, kPort);
    }
    std::uint32_t Elapsed() const { return platform.now - start; }

    std::vector<unsigned char> buffer = std::vector<unsigned char>(6000, 0xAA);
    int count = -7;
    std::uint32_t start = 0;
};

TEST_F(ReceiveFrameTest, CompletesWhenTheLastByteArrives) {
    const Bytes answer = Response(0x00, 0x21, 0x00, Bytes(12, 0x11));
    reader.AnswerNextWriteInChunks(
        {Bytes(answer.begin(), answer.begin() + 7), Bytes(answer.begin() + 7, answer.end())},
        {30, 250});
    ASSERT_EQ(SendAndReceive(), 0);
    EXPECT_EQ(count, static_cast<int>(answer.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + count), answer);
    EXPECT_EQ(Elapsed(), 280u);  // no wait beyond the last byte
}

TEST_F(ReceiveFrameTest, LenMustExceedThreeOnSerial) {
    // A 6-byte frame whose Len is 5 completes at once.
    reader.AnswerNextWrite(FromHex("05 00 21 00 AA BB"));
    EXPECT_EQ(SendAndReceive(), 0);
    EXPECT_EQ(count, 6);
    // A 3-byte burst whose first byte is 2 is no frame: the receive waits out B + 1000 ms.
    reader.AnswerNextWrite(FromHex("02 AA BB"));
    EXPECT_EQ(SendAndReceive(), VELMORA_ERR_COMM);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Elapsed(), 2001u);
}

TEST_F(ReceiveFrameTest, OverlongAnswerNeverCompletes) {
    // Two frames back to back: the count passes Len + 1 and the equality never holds.
    const Bytes frame = Response(0x00, 0x21, 0x00);
    reader.AnswerNextWrite(Join({frame, frame}));
    EXPECT_EQ(SendAndReceive(), VELMORA_ERR_COMM);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 12), Join({frame, frame}));
}

TEST_F(ReceiveFrameTest, TimeLimits) {
    struct Case {
        const char* name;
        std::int32_t flag;
        std::uint8_t scanTime;
        std::uint32_t firstByteAfter;  // UINT32_MAX: nothing comes
        std::uint32_t endsAt;
    };
    const Case cases[] = {
        {"silence, flag lowered", 0, 30, UINT32_MAX, 1001},
        {"silence, flag raised", 1, 30, UINT32_MAX, 1001},
        {"stray byte, flag lowered", 0, 30, 10, 2001},
        {"stray byte, flag raised: 30 x 100 ms + 1000", 1, 30, 10, 4001},
        {"stray byte, scan time 0 gives B = 0", 1, 0, 10, 1001},
        {"stray byte after the no-data limit is too late", 0, 30, 1005, 1001},
    };
    for (const Case& c : cases) {
        link::Exchange().scanTimeFlag = c.flag;
        link::Exchange().scanTime = c.scanTime;
        if (c.firstByteAfter != UINT32_MAX) reader.AnswerNextWrite({0x20}, c.firstByteAfter);
        EXPECT_EQ(SendAndReceive(), VELMORA_ERR_COMM) << c.name;
        EXPECT_EQ(Elapsed(), c.endsAt) << c.name;
        unsigned char drain[1] = {0};
        SendDataToPort(drain, 1, kPort);  // purges what is left
    }
}

TEST_F(ReceiveFrameTest, LastByteJustInsideTheOverallLimit) {
    reader.AnswerNextWriteInChunks({FromHex("05 00 21 00"), FromHex("AA BB")}, {0, 2000});
    EXPECT_EQ(SendAndReceive(), 0);
    EXPECT_EQ(Elapsed(), 2000u);
}

TEST_F(ReceiveFrameTest, TickCounterWrapIsHarmless) {
    platform.now = 0xFFFFFF00u;  // wraps 256 ms into the receive
    reader.AnswerNextWrite({0x20}, 10);
    EXPECT_EQ(SendAndReceive(), VELMORA_ERR_COMM);
    EXPECT_EQ(platform.now - start, 2001u);
    reader.AnswerNextWrite(Response(0x00, 0x21, 0x00), 600);
    EXPECT_EQ(SendAndReceive(), 0);
}

TEST_F(ReceiveFrameTest, ReadsAtMostOneHundredBytesAndWaitsAtMostTheIdleBound) {
    reader.AnswerNextWrite(Bytes(250, 0x01));  // Len 1: never a frame
    EXPECT_EQ(SendAndReceive(), VELMORA_ERR_COMM);
    ASSERT_GE(reader.readWaits.size(), 4u);
    // The first reads take 100, 100 and 50 bytes at once; idle reads wait at most 510 ms.
    for (std::uint32_t wait : reader.readWaits)
        EXPECT_LE(wait, 510u);
    EXPECT_EQ(count, 250);
}

TEST_F(ReceiveFrameTest, NeverWritesBeyondSixThousandBytes) {
    // A reader that never stops talking: 100-byte bursts of Len 0xFF frames' worth of junk.
    for (int i = 0; i < 70; ++i)
        reader.Arrive(Bytes(100, 0xFF), static_cast<std::uint32_t>(i));
    std::vector<unsigned char> fenced(6000 + 64, 0xAA);
    int n = 0;
    EXPECT_EQ(GetDataFromPort(fenced.data(), &n, kPort), VELMORA_ERR_COMM);
    EXPECT_EQ(n, 6000);
    for (std::size_t i = 6000; i < fenced.size(); ++i)
        ASSERT_EQ(fenced[i], 0xAA) << i;
}

TEST_F(ReceiveFrameTest, RefusesHandlesItCannotRead) {
    for (int handle : {0, -1, 65536, 300, 256}) {
        count = 5;
        EXPECT_EQ(GetDataFromPort(buffer.data(), &count, handle), VELMORA_ERR_INVALID_HANDLE)
            << handle;
        EXPECT_EQ(count, 0) << handle;
    }
    // A serial handle that was never opened, or was closed, answers at once.
    const std::uint32_t before = platform.now;
    EXPECT_EQ(GetDataFromPort(buffer.data(), &count, 4), VELMORA_ERR_INVALID_HANDLE);
    ASSERT_EQ(CloseSpecComPort(kPort), 0);
    EXPECT_EQ(GetDataFromPort(buffer.data(), &count, kPort), VELMORA_ERR_INVALID_HANDLE);
    EXPECT_EQ(platform.now, before);
    EXPECT_EQ(GetDataFromPort(nullptr, &count, kPort), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(GetDataFromPort(buffer.data(), nullptr, kPort), VELMORA_ERR_PARAMETER);
}

TEST_F(ReceiveFrameTest, FailedReadsDoNotSpin) {
    reader.readFails = true;
    EXPECT_EQ(SendAndReceive(), VELMORA_ERR_COMM);
    EXPECT_EQ(Elapsed(), 1001u);
    // Every failed pass is followed by a short sleep, so the 1 s costs about 100 passes.
    EXPECT_LE(reader.readWaits.size(), 110u);
    EXPECT_GE(platform.sleeps.size(), 90u);
}

}  // namespace
}  // namespace velmora::testing
