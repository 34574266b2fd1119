// The region bytes that the region-and-channel functions send, and what they return.
#include <velmora.h>

#include <gtest/gtest.h>

#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

using RegionChannel = ScriptedSerialTest;

constexpr std::uint8_t kSetRegion = 0x22;

// The indexes are listed lowest first, but byte0 carries the highest and byte1 the lowest. The top
// two bits of byte0 are bits 3-2 of the region code, and those of byte1 are its bits 1-0. Region 4
// with 0-14 thus gives 0x40 | 14 = 0x4E and 0x00.
struct RegionCase {
    int region;
    unsigned lowest;
    unsigned highest;
    std::uint8_t byte0;
    std::uint8_t byte1;
};

// Nothing is range-checked here: region numbers and indexes that do not fit are cut down to their
// bits and sent. Even -1 goes out, as region bits 1111, giving 0xC0 in both bytes.
TEST_F(RegionChannel, SetRegionAndChannelComposesTheRegionBytes) {
    const RegionCase cases[] = {
        {4, 0, 14, 0x4E, 0x00},
        {1, 2, 5, 0x05, 0x42},
        {2, 0, 49, 0x31, 0x80},
        {3, 0, 31, 0x1F, 0xC0},
        {8, 1, 2, 0x82, 0x01},  // bits 3-2 of the region code in
                                // byte 0
        {15, 63, 63, 0xFF, 0xFF},
        {0x13, 0, 0, 0x00, 0xC0},          // a region number above 15:
                                           // its low 4 bits
        {1, 64 + 3, 128 + 9, 0x09, 0x43},  // channel indexes: their low 6 bits
        {5, 0, 18, 0x2C, 0x9A},            // region 5 travels as code 2, indexes + 26
        {5, 0, 40, 0x02, 0x9A},            // (40 + 26) mod 64 = 2
        {5, 38, 37, 0x3F, 0x80},           // 63 and 64 mod 64 = 0
        {-1, 0, 0, 0xC0, 0xC0},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "region " << c.region << " " << c.lowest << "-" << c.highest);
        unsigned char address = 0x00;
        reader.AnswerNextWrite(Response(0x00, kSetRegion, 0x00));
        ASSERT_EQ(SetRegionAndChannel(&address, c.region, static_cast<unsigned char>(c.lowest),
                                      static_cast<unsigned char>(c.highest), kPort),
                  0);
        EXPECT_EQ(Hex(Sent()), Hex(Request(0x00, kSetRegion, {c.byte0, c.byte1})));
    }
}

// The range runs from 0 to the channel count minus one. Region 5 has 19 channels, so 0-18 moves by
// 26 to 26-44, and the bytes are 0x2C and 0x80 | 26 = 0x9A.
TEST_F(RegionChannel, SetRegionWithDefaultChannelSelectsEveryListedChannel) {
    const RegionCase cases[] = {
        {1, 0, 19, 0x13, 0x40}, {2, 0, 49, 0x31, 0x80}, {3, 0, 31, 0x1F, 0xC0},
        {4, 0, 14, 0x4E, 0x00}, {5, 0, 18, 0x2C, 0x9A},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.region);
        unsigned char address = 0xFF;
        reader.AnswerNextWrite(Response(0x01, kSetRegion, 0x00));
        ASSERT_EQ(SetRegionWithDefaultChannel(&address, c.region, kPort), 0);
        // The request must carry the address from before the call, 0xFF, although the answer then
        // replaces it with 0x01.
        EXPECT_EQ(Hex(Sent()), Hex(Request(0xFF, kSetRegion, {c.byte0, c.byte1})));
        EXPECT_EQ(address, 0x01);
    }
}

// Without a channel list there is no default range, so these numbers are refused, whereas
// SetRegionAndChannel sends numbers such as 8 or 15 as they are.
TEST_F(RegionChannel, SetRegionWithDefaultChannelRefusesARegionWithoutChannels) {
    for (int region : {0, 6, -5}) {
        unsigned char address = 0x00;
        EXPECT_EQ(SetRegionWithDefaultChannel(&address, region, kPort), VELMORA_ERR_PARAMETER)
            << region;
    }
    EXPECT_TRUE(reader.writes().empty());
}

// One address variable runs through all steps, and each answer comes from a new address, so every
// check shows which answer last wrote it.
TEST_F(RegionChannel, ResultsAndAddressAreThoseOfSetRegion) {
    unsigned char address = 0x00;
    // Silence: the time-out, not 0.
    EXPECT_EQ(SetRegionWithDefaultChannel(&address, 2, kPort), VELMORA_ERR_COMM);
    // A non-zero Status still writes the address back.
    reader.AnswerNextWrite(Response(0x09, kSetRegion, 0x1B));
    EXPECT_EQ(SetRegionAndChannel(&address, 1, 0, 3, kPort), 0x1B);
    EXPECT_EQ(address, 0x09);
    reader.AnswerNextWrite(Response(0x0A, kSetRegion, 0x1B));
    EXPECT_EQ(SetRegionWithDefaultChannel(&address, 3, kPort), 0x1B);
    EXPECT_EQ(address, 0x0A);
    // Another command's answer: nothing written.
    reader.AnswerNextWrite(Response(0x0B, 0x24, 0x00));
    EXPECT_EQ(SetRegionAndChannel(&address, 1, 0, 3, kPort), VELMORA_ERR_CMD_MISMATCH);
    // Still the address from the previous answer; 0x0B from the mismatched frame was dropped.
    EXPECT_EQ(address, 0x0A);
    EXPECT_EQ(SetRegionAndChannel(nullptr, 1, 0, 3, kPort), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(SetRegionWithDefaultChannel(nullptr, 1, kPort), VELMORA_ERR_PARAMETER);
}

}  // namespace
}  // namespace velmora::testing
