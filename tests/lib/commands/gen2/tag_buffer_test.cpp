// The reader-side tag buffer: the inventory into it, the read of its tag data (a train of
// frames walked like an inventory answer), its count, clearing it, the save length.
#include <velmora.h>

#include <gtest/gtest.h>

#include <cstring>

#include "link/exchange_state.h"
#include "tests/lib/commands/gen2/samples.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing::gen2 {
namespace {

constexpr int kPort = 3;  // the port ScriptedSerialTest opens
constexpr unsigned char kFill = 0xEE;

const Bytes kTagA = Counting(0x30, 12);
const Bytes kTagB = Counting(0x50, 14);
const Bytes kTagC = Counting(0x70, 3);

class TagBuffer : public ScriptedSerialTest {
  protected:
    void SetUp() override {
        ScriptedSerialTest::SetUp();
        std::memset(tagData, kFill, sizeof tagData);
    }

    int Read() { return ReadBuffer_G2(&address, &length, &count, tagData, kPort); }
    Bytes TagData() const { return Bytes(tagData, tagData + length); }

    unsigned char address = kAddress;
    unsigned char tagData[6100];
    unsigned int length = 0xDEAD;
    unsigned int count = 0xBEEF;
};

TEST_F(TagBuffer, ReadSplitAtEveryByteJoinsTheDataFrames) {
    const Bytes train =
        Join({BufferFrame(3, 1, kTagA), BufferFrame(3, 2, kTagB), BufferFrame(1, 4, kTagC)});
    for (std::size_t split = 1; split < train.size(); ++split) {
        SCOPED_TRACE(split);
        reader.AnswerNextWriteInChunks(
            {First(train, split), Bytes(train.begin() + split, train.end())}, {1, 3});
        const std::uint32_t start = platform.now;
        count = 0xBEEF;
        EXPECT_EQ(Read(), 1);
        EXPECT_EQ(platform.now - start, 4u);
        EXPECT_EQ(count, 7u);
        EXPECT_EQ(TagData(), Join({kTagA, kTagB, kTagC}));
        EXPECT_EQ(tagData[length], kFill);
        EXPECT_EQ(address, kAddress);
    }
}

// A Status 1 frame that is not the last one gathered is a data frame like any other.
TEST_F(TagBuffer, FinalLookingFrameInTheMiddle) {
    reader.AnswerNextWrite(
        Join({BufferFrame(1, 1, kTagA), BufferFrame(3, 2, kTagB), BufferFrame(1, 4, kTagC)}));
    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(TagData(), Join({kTagA, kTagB, kTagC}));
}

TEST_F(TagBuffer, ShortAnswersCarryNoTagData) {
    // Seven bytes (Len 6, Status 1, count 0), and ten bytes with a count and tag data.
    for (const Bytes& answer : {BufferFrame(1, 0, {}), BufferFrame(1, 3, Counting(0x30, 3))}) {
        SCOPED_TRACE(Hex(answer));
        reader.AnswerNextWrite(answer);
        EXPECT_EQ(Read(), 1);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(tagData[0], kFill);
    }
    // Eleven bytes are walked.
    reader.AnswerNextWrite(BufferFrame(1, 3, Counting(0x30, 4)));
    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(TagData(), Counting(0x30, 4));
}

TEST_F(TagBuffer, FirstFrameThatIsNoDataFrame) {
    reader.AnswerNextWrite(Join({BufferFrame(5, 2, kTagA), BufferFrame(1, 4, kTagC)}));
    EXPECT_EQ(Read(), 5);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(count, 0u);
}

// A data frame with Len below 6 ends the walk with its Status; nothing of it is used.
TEST_F(TagBuffer, DataFrameShorterThanItsFields) {
    reader.AnswerNextWrite(
        Join({BufferFrame(3, 2, kTagA), ShortFrame(0x72, 5, 3), BufferFrame(1, 4, kTagC)}));
    EXPECT_EQ(Read(), 3);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(TagData(), kTagA);
    EXPECT_EQ(tagData[length], kFill);
}

TEST_F(TagBuffer, ReadFailuresWriteNothing) {
    // A train whose last frame is not Status 1 never completes; neither does one past 6000
    // bytes.
    Bytes too_long;
    for (int i = 0; i < 24; ++i)
        too_long = Join({too_long, BufferFrame(i < 23 ? 3 : 1, 1, Counting(0, 249))});
    for (const Bytes& answer : {BufferFrame(3, 1, kTagA), too_long}) {
        reader.AnswerNextWrite(answer);
        EXPECT_EQ(Read(), 0x30);
        EXPECT_EQ(length, 0xDEADu);
        EXPECT_EQ(count, 0xBEEFu);
        EXPECT_EQ(tagData[0], kFill);
    }
}

TEST_F(TagBuffer, InventoryIntoTheBufferHandsOutBothCountsWhateverTheStatus) {
    unsigned int first = 0;
    unsigned int second = 0;
    const auto run = [&] {
        return InventoryBuffer_G2(&address, 0x04, 0x05, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0,
                                  0, &first, &second, kPort);
    };
    reader.AnswerNextWrite(Response(kReplyAddress, 0x18, 0x00, {0x01, 0x02, 0x00, 0x05}));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(first, 258u);
    EXPECT_EQ(second, 5u);
    reader.AnswerNextWrite(Response(kReplyAddress, 0x18, 0x05, {0x12, 0x34, 0xAB, 0xCD}));
    EXPECT_EQ(run(), 5);
    EXPECT_EQ(first, 0x1234u);
    EXPECT_EQ(second, 0xABCDu);
    EXPECT_EQ(address, kAddress);

    Bytes bad_crc = Response(kReplyAddress, 0x18, 0x00, {0, 1, 0, 1});
    bad_crc.back() ^= 1;
    reader.AnswerNextWrite(bad_crc);
    EXPECT_EQ(run(), 0x31);
    reader.AnswerNextWrite(Response(kReplyAddress, 0x19, 0x00, {0, 1, 0, 1}));
    EXPECT_EQ(run(), 0xEE);
    EXPECT_EQ(first, 0x1234u);
    EXPECT_EQ(second, 0xABCDu);
}

// The flag is raised for the receive, which has no limit for the first byte: a silent
// reader is given up at B + 1000 ms, and the flag is lowered again.
TEST_F(TagBuffer, InventoryIntoTheBufferWaitsOnTheScanTime) {
    unsigned int first = 0;
    unsigned int second = 0;
    link::Exchange().scanTime = 30;
    const std::uint32_t start = platform.now;
    EXPECT_EQ(InventoryBuffer_G2(&address, 0, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0,
                                 &first, &second, kPort),
              0x30);
    EXPECT_EQ(platform.now - start, 4001u);
    EXPECT_EQ(link::Exchange().scanTimeFlag, 0);
}

TEST_F(TagBuffer, CountAndSaveLengthWhateverTheStatus) {
    unsigned int buffer_count = 0;
    unsigned char save_length = 0;
    for (std::uint8_t status : {0x00, 0x05}) {
        reader.AnswerNextWrite(Response(kReplyAddress, 0x74, status, {0x12, 0x34}));
        EXPECT_EQ(GetBufferCnt_G2(&address, &buffer_count, kPort), status);
        EXPECT_EQ(buffer_count, 4660u);
        buffer_count = 0;
        reader.AnswerNextWrite(Response(kReplyAddress, 0x71, status, {0x2A}));
        EXPECT_EQ(GetSaveLen(&address, &save_length, kPort), status);
        EXPECT_EQ(save_length, 0x2A);
        save_length = 0;
        reader.AnswerNextWrite(Response(kReplyAddress, 0x73, status));
        EXPECT_EQ(ClearBuffer_G2(&address, kPort), status);
        reader.AnswerNextWrite(Response(kReplyAddress, 0x70, status));
        EXPECT_EQ(SetSaveLen(&address, 0x2A, kPort), status);
    }
    EXPECT_EQ(address, kAddress);
    reader.AnswerNextWrite(Response(kReplyAddress, 0x75, 0x00, {0x12, 0x34}));
    EXPECT_EQ(GetBufferCnt_G2(&address, &buffer_count, kPort), 0xEE);
    EXPECT_EQ(buffer_count, 0u);
}

}  // namespace
}  // namespace velmora::testing::gen2
