// The receive operations: when each one's answer is complete, its time limits (measured on
// the fake clock, with the scan-time base where it plays a part), its size cap, and where
// the bytes gather.
#include <velmora.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/exchange_state.h"
#include "link/link_table.h"
#include "tests/support/frames.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

constexpr int kHandle = 3;  // the port ScriptedSerialTest opens
constexpr unsigned char kFill = 0xEE;

using ReceiveFn = int (*)(unsigned char*, int*, int);

struct Variant {
    const char* name;
    ReceiveFn fn;
};

const Variant kVariants[] = {
    {"GetDataFromPort", GetDataFromPort},
    {"GetInventoryDataFromPort1", GetInventoryDataFromPort1},
    {"GetBufferDataFromPort", GetBufferDataFromPort},
    {"GetDataFromPort_buff", GetDataFromPort_buff},
    {"GetDataFromPort1", GetDataFromPort1},
    {"GetDataFromPort2", GetDataFromPort2},
    {"ATGetDataFromPort", ATGetDataFromPort},
};

Bytes First(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

Bytes Frame(std::uint8_t status, std::size_t data_bytes = 0, std::uint8_t cmd = 0x01) {
    Bytes data(data_bytes);
    for (std::size_t i = 0; i < data_bytes; ++i)
        data[i] = static_cast<std::uint8_t>(0x40 + i);
    return Response(0x00, cmd, status, data);
}

class Receive : public ScriptedSerialTest {
  protected:
    void SetUp() override {
        ScriptedSerialTest::SetUp();
        std::memset(buffer, kFill, sizeof buffer);
    }

    // Runs `fn`, noting how long it took on the fake clock.
    int Run(ReceiveFn fn) {
        const std::uint32_t start = platform.now;
        const int result = fn(buffer, &count, kHandle);
        elapsed = platform.now - start;
        return result;
    }

    // Bytes arriving `atMs` after now, each chunk on its own.
    void ArriveAt(std::vector<std::pair<std::uint32_t, Bytes>> chunks) {
        for (auto& [at, bytes] : chunks)
            reader.Arrive(std::move(bytes), at);
    }

    Bytes Received() const { return Bytes(buffer, buffer + count); }

    unsigned char buffer[8500];
    int count = 99;
    std::uint32_t elapsed = 0;
};

// ---- Completion -------------------------------------------------------------------------

TEST_F(Receive, SingleFrameNeedsLenPlusOneBytesAndLenAboveThree) {
    const Bytes frame = Frame(0, 3);
    for (ReceiveFn fn : {GetDataFromPort, GetDataFromPort_buff, GetDataFromPort2}) {
        ArriveAt({{5, First(frame, 4)}, {9, Bytes(frame.begin() + 4, frame.end())}});
        EXPECT_EQ(Run(fn), 0);
        EXPECT_EQ(Received(), frame);
    }
    // Len 3: four bytes that never count as a frame.
    ArriveAt({{0, {0x03, 0x00, 0x01, 0x00}}});
    EXPECT_EQ(Run(GetDataFromPort), 0x30);
    EXPECT_EQ(count, 4);
}

TEST_F(Receive, InventoryTrainEndsInAFrameWithStatusOtherThanThreeOrFour) {
    const Bytes train = Join({Frame(3, 4), Frame(4, 2), Frame(1, 5)});
    for (std::size_t split = 1; split < train.size(); ++split) {
        SCOPED_TRACE(split);
        ArriveAt({{2, First(train, split)}, {6, Bytes(train.begin() + split, train.end())}});
        EXPECT_EQ(Run(GetInventoryDataFromPort1), 0);
        EXPECT_EQ(elapsed, 6u);
        EXPECT_EQ(Received(), train);
    }
    for (std::uint8_t last : {0x00, 0x02, 0xFB}) {
        ArriveAt({{0, Join({Frame(3), Frame(last)})}});
        EXPECT_EQ(Run(GetInventoryDataFromPort1), 0);
        EXPECT_EQ(count, 12);
    }
}

// A final-looking frame counts only when it ends exactly where the gathered bytes end.
TEST_F(Receive, TrainsPassOverFinalLookingFramesInTheMiddle) {
    ArriveAt({{0, Join({Frame(1), Frame(3)})}, {10, Frame(1, 2)}});
    EXPECT_EQ(Run(GetInventoryDataFromPort1), 0);
    EXPECT_EQ(elapsed, 10u);
    EXPECT_EQ(count, 6 + 6 + 8);

    ArriveAt({{0, Join({Frame(1), Frame(3), Frame(3)})}, {10, Frame(1)}});
    EXPECT_EQ(Run(GetBufferDataFromPort), 0);
    EXPECT_EQ(elapsed, 10u);
    EXPECT_EQ(count, 24);

    // A final frame that ends a chunk ends the answer; what follows stays queued.
    ArriveAt({{0, Frame(2)}, {10, Frame(1)}});
    EXPECT_EQ(Run(GetInventoryDataFromPort1), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(reader.PendingBytes(), 6u);
}

TEST_F(Receive, TrainsNeverEndInAFrameTooShortForAStatus) {
    ArriveAt({{0, Join({Frame(3), {0x02, 0x00, 0x01}})}});
    EXPECT_EQ(Run(GetInventoryDataFromPort1), 0x30);
    ArriveAt({{0, Join({Frame(3), {0x00}})}});
    EXPECT_EQ(Run(GetBufferDataFromPort), 0x30);
}

TEST_F(Receive, BufferTrainEndsOnlyInStatusOne) {
    ArriveAt({{0, Frame(3, 5)}, {3, Frame(3, 1)}, {7, Frame(1, 2)}});
    EXPECT_EQ(Run(GetBufferDataFromPort), 0);
    EXPECT_EQ(elapsed, 7u);
    EXPECT_EQ(count, 11 + 7 + 8);
    ArriveAt({{0, Join({Frame(3), Frame(2)})}});
    EXPECT_EQ(Run(GetBufferDataFromPort), 0x30);
    EXPECT_EQ(count, 12);
}

TEST_F(Receive, StatusZeroWalk) {
    ArriveAt({{0, Frame(0)}});
    EXPECT_EQ(Run(GetDataFromPort1), 0);
    EXPECT_EQ(elapsed, 0u);
    EXPECT_EQ(count, 6);

    // Complete as soon as the third frame's Status byte is there, before its CRC.
    const Bytes third = Frame(0, 2);
    ArriveAt({{0, Join({Frame(1, 3), Frame(1)})}, {4, First(third, 4)}});
    EXPECT_EQ(Run(GetDataFromPort1), 0);
    EXPECT_EQ(elapsed, 4u);
    EXPECT_EQ(count, 9 + 6 + 4);

    // The first frame's Status counts only while nothing beyond it has arrived.
    ArriveAt({{0, Join({Frame(0), {0x05, 0x00}})}});
    EXPECT_EQ(Run(GetDataFromPort1), 0x30);
    EXPECT_EQ(count, 8);
}

TEST_F(Receive, LongRunReadsOneBytePerPassAndPausesTenMs) {
    ArriveAt({{100, Frame(0)}});
    EXPECT_EQ(Run(GetDataFromPort2), 0);
    EXPECT_EQ(elapsed, 100u + 5 * 10);
    EXPECT_EQ(count, 6);
}

TEST_F(Receive, AtAnswers) {
    link::Exchange().atReceiveMode = 1;
    const Bytes tail = {0x05, 0x00, 0x4D, 0x00, 0xC1, 0xC2};
    ArriveAt({{0, Join({{0x01, 0x02, 0x03}, tail})}});
    EXPECT_EQ(Run(ATGetDataFromPort), 0);
    EXPECT_EQ(Received(), tail);

    link::Exchange().atReceiveMode = 2;
    const Bytes framed = Response(0x00, 0x4E, 0x00, {0x31, 0x32});
    ArriveAt({{0, Join({{0x41, 0x54, 0x00}, framed})}});
    EXPECT_EQ(Run(ATGetDataFromPort), 0);
    EXPECT_EQ(Received(), framed);

    // A non-zero Status is never matched; neither is anything in an unknown mode.
    ArriveAt({{0, Response(0x00, 0x4E, 0x05, {0x31})}});
    EXPECT_EQ(Run(ATGetDataFromPort), 0x30);
    EXPECT_EQ(elapsed, 10001u);
    link::Exchange().atReceiveMode = 3;
    ArriveAt({{0, tail}});
    EXPECT_EQ(Run(ATGetDataFromPort), 0x30);
}

// ---- Time limits ------------------------------------------------------------------------

struct LimitCase {
    const char* name;
    ReceiveFn fn;
    bool bytesCome;           // a first byte arrives at once (then nothing more)
    std::uint8_t scanTime;    // the reader's scan time; the flag is raised when non-zero
    std::uint32_t givesUpAt;  // elapsed ms when the receive returns 0x30
};

// Limits are passed, not reached, except GetDataFromPort2's overall limit on serial. That
// one reads a byte per pass (waiting at most 15 ms) and pauses 10 ms before the checks, so
// its results land on that 25 ms rhythm.
const LimitCase kLimits[] = {
    {"FrameNoData", GetDataFromPort, false, 0, 1001},
    {"FrameOverall", GetDataFromPort, true, 0, 2001},
    {"FrameOverallScanTime", GetDataFromPort, true, 50, 6001},
    {"InventoryNoData", GetInventoryDataFromPort1, false, 50, 1001},
    {"InventoryOverall", GetInventoryDataFromPort1, true, 0, 7001},
    {"InventoryOverallScanTime10", GetInventoryDataFromPort1, true, 10, 7001},
    {"InventoryOverallScanTime50", GetInventoryDataFromPort1, true, 50, 15001},
    {"BufferNoData", GetBufferDataFromPort, false, 0, 1001},
    {"BufferOverallIgnoresScanTime", GetBufferDataFromPort, true, 50, 5001},
    {"BufferInventoryHasNoNoDataLimit", GetDataFromPort_buff, false, 0, 2001},
    {"BufferInventoryOverallScanTime", GetDataFromPort_buff, true, 30, 4001},
    {"StatusZeroWalkNoData", GetDataFromPort1, false, 0, 2001},
    {"StatusZeroWalkOverallIgnoresScanTime", GetDataFromPort1, true, 50, 6001},
    {"LongRunNoData", GetDataFromPort2, false, 0, 10011},
    {"LongRunOverallReachedIgnoresScanTime", GetDataFromPort2, true, 50, 12010},
    {"AtNoData", ATGetDataFromPort, false, 0, 7001},
    {"AtOverallIgnoresScanTime", ATGetDataFromPort, true, 50, 10001},
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class ReceiveLimit : public Receive, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ReceiveLimit, GivesUpExactlyAtItsLimit) {
    const LimitCase& c = GetParam();
    link::Exchange().scanTime = c.scanTime;
    link::Exchange().scanTimeFlag = c.scanTime != 0 ? 1 : 0;
    link::Exchange().atReceiveMode = 2;
    if (c.bytesCome) ArriveAt({{0, {0x20}}});
    EXPECT_EQ(Run(c.fn), 0x30);
    EXPECT_EQ(elapsed, c.givesUpAt);
}

// An answer whose last byte comes just before the limit runs out is taken.
TEST_P(ReceiveLimit, AnswerJustInTimeCompletes) {
    const LimitCase& c = GetParam();
    link::Exchange().scanTime = c.scanTime;
    link::Exchange().scanTimeFlag = c.scanTime != 0 ? 1 : 0;
    link::Exchange().atReceiveMode = 2;
    const Bytes frame = Frame(c.fn == GetBufferDataFromPort ? 1 : 0);
    const std::uint32_t last = c.givesUpAt - (c.fn == GetDataFromPort2 ? 25 : 1);
    if (c.bytesCome) {
        // Held back: the last byte, or for the Status-zero walk the Status byte and after.
        const std::size_t early = c.fn == GetDataFromPort1 ? 3 : frame.size() - 1;
        ArriveAt({{0, First(frame, early)}, {last, Bytes(frame.begin() + early, frame.end())}});
    } else {
        ArriveAt({{last, frame}});
    }
    EXPECT_EQ(Run(c.fn), 0);
    EXPECT_EQ(Received(), frame);
}

INSTANTIATE_TEST_SUITE_P(Variants, ReceiveLimit, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<LimitCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(Receive, BufferInventoryTakesAFirstByteLaterThanOneSecond) {
    ArriveAt({{1500, Frame(0)}});
    EXPECT_EQ(Run(GetDataFromPort_buff), 0);
    ArriveAt({{1500, Frame(0)}});
    EXPECT_EQ(Run(GetDataFromPort), 0x30);
    EXPECT_EQ(elapsed, 1001u);
}

// ---- Size cap and gathering ---------------------------------------------------------------

// Status-3 frames of 250 bytes: never a complete train.
Bytes OpenTrain(std::size_t bytes) {
    Bytes train;
    while (train.size() + 250 <= bytes)
        train = Join({train, Frame(3, 244)});
    if (train.size() < bytes) {
        Bytes tail(bytes - train.size(), 0x11);
        tail[0] = 0xFF;  // a frame that runs on
        train = Join({train, tail});
    }
    return train;
}

TEST_F(Receive, TrainsUpToSixThousandBytes) {
    for (ReceiveFn fn : {GetInventoryDataFromPort1, GetBufferDataFromPort}) {
        const Bytes full = Join({OpenTrain(5750), Frame(1, 244)});
        ASSERT_EQ(full.size(), 6000u);
        ArriveAt({{0, full}});
        EXPECT_EQ(Run(fn), 0);
        EXPECT_EQ(count, 6000);
        EXPECT_EQ(Received(), full);

        // One byte more gives up as soon as it arrives.
        ArriveAt({{0, OpenTrain(6000)}, {20, {0x05}}});
        EXPECT_EQ(Run(fn), 0x30);
        EXPECT_EQ(elapsed, 20u);
    }
}

// No receive gathers more than 6000 bytes into a buffer that holds 6000.
TEST_F(Receive, EveryReceiveStopsAtSixThousandBytes) {
    link::Exchange().atReceiveMode = 0;
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        if (v.fn == GetDataFromPort2 || v.fn == ATGetDataFromPort) continue;
        std::memset(buffer, kFill, sizeof buffer);
        ArriveAt({{0, OpenTrain(6000)}, {20, Bytes(100, 0x22)}});
        EXPECT_EQ(Run(v.fn), 0x30);
        EXPECT_EQ(elapsed, 20u);
        EXPECT_EQ(buffer[6000], kFill);
    }
}

// Inventory and buffer trains gather in RxBuffer and reach the caller's buffer only when
// complete; the others gather in the caller's buffer directly.
TEST_F(Receive, WhereBytesGather) {
    const Bytes partial = {0x09, 0x00, 0x01};
    for (const Variant& v : kVariants) {
        if (v.fn == ATGetDataFromPort) continue;
        SCOPED_TRACE(v.name);
        std::memset(buffer, kFill, sizeof buffer);
        std::memset(link::Exchange().rx, 0, link::kRxBufferSize);
        ArriveAt({{0, partial}});
        EXPECT_EQ(Run(v.fn), 0x30);
        EXPECT_EQ(count, 3);  // counted from 0
        const bool via_rx = v.fn == GetInventoryDataFromPort1 || v.fn == GetBufferDataFromPort;
        EXPECT_EQ(Bytes(link::Exchange().rx, link::Exchange().rx + 3),
                  via_rx ? partial : Bytes(3, 0));
        EXPECT_EQ(buffer[0], via_rx ? kFill : 0x09);
    }
}

// ---- Handles, pointers, the frame log ---------------------------------------------------------

TEST_F(Receive, HandlesThatCannotBeRead) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        for (int handle : {0, -1, 4, 256, 65536}) {
            count = 99;
            EXPECT_EQ(v.fn(buffer, &count, handle), 0x37) << handle;
        }
        EXPECT_EQ(v.fn(nullptr, &count, kHandle), 0xFF);
        EXPECT_EQ(v.fn(buffer, nullptr, kHandle), 0xFF);
    }
    EXPECT_TRUE(reader.readWaits.empty());
}

TEST_F(Receive, EveryChunkThatBroughtBytesIsLogged) {
    link::Links().logFlag[kHandle] = 1;
    const Bytes train = Join({Frame(3), Frame(1)});
    ArriveAt({{0, First(train, 5)}, {30, Bytes(train.begin() + 5, train.end())}});
    ASSERT_EQ(Run(GetInventoryDataFromPort1), 0);
    std::string log;
    for (const auto& [name, text] : platform.files)
        log += text;
    EXPECT_NE(log.find("R ; " + Hex(First(train, 5)) + " ;"), std::string::npos) << log;
    EXPECT_NE(log.find("R ; " + Hex(Bytes(train.begin() + 5, train.end())) + " ;"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace velmora::testing
