// The Gen2 inventories: the train of answer frames walked into tag data, count and frame
// byte, and the single-tag inventory.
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

class Inventory : public ScriptedSerialTest {
  protected:
    void SetUp() override {
        ScriptedSerialTest::SetUp();
        std::memset(tagData, kFill, sizeof tagData);
    }

    int RunInventory() {
        unsigned char address = kAddress;
        return Inventory_G2(&address, 0x04, 0x05, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0,
                            tagData, &frameByte, &length, &count, kPort);
    }

    int RunFast() {
        unsigned char address = kAddress;
        return Fast_EPC_Inventory_G2(&address, 1, 2, 3, 4, &frameByte, tagData, &length, &count,
                                     kPort);
    }

    Bytes TagData() const { return Bytes(tagData, tagData + length); }

    unsigned char tagData[6100];
    unsigned char frameByte = 0x5A;
    unsigned int length = 0xDEAD;
    unsigned int count = 0xBEEF;
};

const Bytes kTagA = Counting(0x30, 12);
const Bytes kTagB = Counting(0x50, 14);
const Bytes kTagC = Counting(0x70, 3);

TEST_F(Inventory, TrainSplitAtEveryByteCompletesOnItsLastByte) {
    const Bytes train =
        Join({InventoryFrame(0x01, 3, 0x81, 1, kTagA), InventoryFrame(0x01, 3, 0x82, 2, kTagB),
              InventoryFrame(0x01, 1, 0x83, 4, kTagC)});
    for (std::size_t split = 1; split < train.size(); ++split) {
        SCOPED_TRACE(split);
        reader.AnswerNextWriteInChunks(
            {First(train, split), Bytes(train.begin() + split, train.end())}, {2, 5});
        const std::uint32_t start = platform.now;
        length = count = 0xDEAD;
        EXPECT_EQ(RunInventory(), 1);
        EXPECT_EQ(platform.now - start, 7u);
        EXPECT_EQ(count, 7u);
        EXPECT_EQ(frameByte, 0x83);
        EXPECT_EQ(TagData(), Join({kTagA, kTagB, kTagC}));
        EXPECT_EQ(tagData[length], kFill);
        EXPECT_EQ(link::Exchange().scanTimeFlag, 0);
    }
}

TEST_F(Inventory, FastInventoryWalksTheSameWay) {
    reader.AnswerNextWrite(
        Join({InventoryFrame(0x00, 4, 0x91, 1, kTagA), InventoryFrame(0x00, 2, 0x92, 3, kTagB)}));
    EXPECT_EQ(RunFast(), 2);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(frameByte, 0x92);
    EXPECT_EQ(TagData(), Join({kTagA, kTagB}));
}

// A frame that looks final but is not the last one gathered: a data frame is walked over,
// a frame that is not a data frame ends the walk there.
TEST_F(Inventory, FinalLookingFrameInTheMiddle) {
    reader.AnswerNextWrite(
        Join({InventoryFrame(0x01, 3, 0x81, 1, kTagA), InventoryFrame(0x01, 1, 0x82, 2, kTagB),
              InventoryFrame(0x01, 3, 0x83, 4, kTagC), InventoryFrame(0x01, 1, 0x84, 8, {})}));
    EXPECT_EQ(RunInventory(), 1);
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(frameByte, 0x84);
    EXPECT_EQ(TagData(), Join({kTagA, kTagB, kTagC}));

    reader.AnswerNextWrite(
        Join({InventoryFrame(0x01, 3, 0x81, 1, kTagA), Response(kReplyAddress, 0x01, 0xFB),
              InventoryFrame(0x01, 1, 0x83, 4, kTagC)}));
    EXPECT_EQ(RunInventory(), 0xFB);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(frameByte, 0x81);
    EXPECT_EQ(TagData(), kTagA);
}

TEST_F(Inventory, AnswerWithoutDataFrames) {
    reader.AnswerNextWrite(Response(kReplyAddress, 0x00, 0xFB));
    EXPECT_EQ(RunFast(), 0xFB);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(frameByte, 0x5A);  // the caller's input value
    EXPECT_EQ(tagData[0], kFill);
}

TEST_F(Inventory, DataFrameOfLenSevenCarriesNoTagData) {
    reader.AnswerNextWrite(InventoryFrame(0x01, 1, 0x86, 9, {}));
    EXPECT_EQ(RunInventory(), 1);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(frameByte, 0x86);
    EXPECT_EQ(length, 0u);
}

// A data frame with Len below 7 ends the walk with its Status; nothing of it is used. (A
// frame with Len 3 or 4 has no room for a Status and a CRC: it fails its CRC check.)
TEST_F(Inventory, DataFramesShorterThanTheirFields) {
    for (std::uint8_t len = 3; len < 7; ++len) {
        SCOPED_TRACE(static_cast<int>(len));
        frameByte = 0x5A;
        std::memset(tagData, kFill, sizeof tagData);
        const Bytes short_frame = len < 5 ? RawFrame(len, 2, 0x10) : ShortFrame(0x01, len, 2);
        reader.AnswerNextWrite(Join({InventoryFrame(0x01, 3, 0x81, 1, kTagA), short_frame}));
        EXPECT_EQ(RunInventory(), len < 5 ? 0x31 : 2);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(frameByte, 0x81);
        EXPECT_EQ(TagData(), kTagA);
        EXPECT_EQ(tagData[length], kFill);
    }
}

// The tag count is 0 on every path that reached the receive; nothing else is written.
TEST_F(Inventory, ReceiveFailure) {
    reader.AnswerNextWrite(Join({InventoryFrame(0x01, 3, 0x81, 1, kTagA), {0x40, 0x00}}));
    EXPECT_EQ(RunInventory(), 0x30);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(length, 0xDEADu);
    EXPECT_EQ(frameByte, 0x5A);
    EXPECT_EQ(tagData[0], kFill);
    EXPECT_EQ(link::Exchange().scanTimeFlag, 0);
}

// The flag is raised for the receive: with a scan time of 5 s a silent train is given up
// after 2 x 5000 + 5000 ms.
TEST_F(Inventory, ReceiveLimitUsesTheScanTime) {
    link::Exchange().scanTime = 50;
    reader.AnswerNextWrite({0x40});
    const std::uint32_t start = platform.now;
    EXPECT_EQ(RunInventory(), 0x30);
    EXPECT_EQ(platform.now - start, 15001u);
    EXPECT_EQ(link::Exchange().scanTimeFlag, 0);
}

// 23 frames of 256 bytes and one of 112 make exactly 6000 bytes; one byte more is too much.
TEST_F(Inventory, TrainsUpToSixThousandBytes) {
    const auto train = [](std::size_t last_len) {
        Bytes bytes;
        for (int i = 0; i < 23; ++i)
            bytes = Join({bytes, InventoryFrame(0x01, 3, 0x81, 1, Counting(std::uint8_t(i), 248))});
        return Join({bytes, InventoryFrame(0x01, 1, 0x82, 2, Counting(0xC0, last_len - 7))});
    };
    const Bytes full = train(111);
    ASSERT_EQ(full.size(), 6000u);
    reader.AnswerNextWrite(full);
    EXPECT_EQ(RunInventory(), 1);
    EXPECT_EQ(count, 25u);
    EXPECT_EQ(length, 23u * 248 + 104);
    EXPECT_EQ(tagData[length], kFill);

    reader.AnswerNextWrite(train(112));
    EXPECT_EQ(RunInventory(), 0x30);
    EXPECT_EQ(count, 0u);
}

class SingleTag : public ScriptedSerialTest {
  protected:
    int Run() { return SingleTagInventory_G2(&address, tagData, nullptr, &count, kPort); }

    unsigned char address = kAddress;
    unsigned char tagData[300] = {};
    unsigned int count = 0xBEEF;
};

TEST_F(SingleTag, StatusOneIsSuccess) {
    reader.AnswerNextWrite(Response(kReplyAddress, 0x0F, 1, Join({{0x02}, kTagB})));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(address, kReplyAddress);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Bytes(tagData, tagData + kTagB.size()), kTagB);
    EXPECT_EQ(tagData[kTagB.size()], 0);
}

TEST_F(SingleTag, AnyOtherStatusWritesNothing) {
    for (std::uint8_t status : {0x00, 0xFB, 0xFC}) {
        SCOPED_TRACE(static_cast<int>(status));
        reader.AnswerNextWrite(Response(kReplyAddress, 0x0F, status, Join({{0x02}, kTagB})));
        EXPECT_EQ(Run(), status);
        EXPECT_EQ(address, kAddress);
        EXPECT_EQ(count, 0xBEEFu);
        EXPECT_EQ(tagData[0], 0);
    }
}

}  // namespace
}  // namespace velmora::testing::gen2
