#include <velmora.h>

#include <gtest/gtest.h>

#include <cstring>

#include "codecs/frame/crc.h"
#include "tests/support/frames.h"

namespace velmora::testing {
namespace {

TEST(Crc, CheckValueAndEmptyInput) {
    const char* check = "123456789";
    EXPECT_EQ(link::Crc16(reinterpret_cast<const std::uint8_t*>(check), 9), 0x6F91);
    EXPECT_EQ(link::Crc16(nullptr, 0), 0xFFFF);
}

TEST(Crc, IdentificationRequestsOnTheWire) {
    EXPECT_EQ(Request(0xFF, 0x21), FromHex("04 FF 21 19 95"));
    EXPECT_EQ(Request(0x00, 0x21), FromHex("04 00 21 D9 6A"));
}

TEST(Crc, GetCrcStoresLowByteFirst) {
    unsigned char frame[5] = {0x04, 0xFF, 0x21, 0, 0};
    GetCRC(frame, 3);
    EXPECT_EQ(frame[3], 0x19);
    EXPECT_EQ(frame[4], 0x95);
}

TEST(Crc, GetCrcWithoutLengthStoresFfFf) {
    for (int length : {0, -1, -100}) {
        unsigned char bytes[2] = {0x12, 0x34};
        GetCRC(bytes, length);
        EXPECT_EQ(bytes[0], 0xFF) << length;
        EXPECT_EQ(bytes[1], 0xFF) << length;
    }
}

TEST(Crc, CheckCrcAcceptsIntactFrameAndLeavesZeroResidue) {
    unsigned char frame[7] = {0x04, 0x00, 0x21, 0xD9, 0x6A, 0x55, 0x55};
    EXPECT_EQ(CheckCRC(frame, 5), 0);
    EXPECT_EQ(frame[5], 0);
    EXPECT_EQ(frame[6], 0);
}

TEST(Crc, CheckCrcRejectsEveryChangedByte) {
    const unsigned char intact[5] = {0x04, 0x00, 0x21, 0xD9, 0x6A};
    for (int i = 0; i < 5; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            unsigned char frame[7];
            std::memcpy(frame, intact, 5);
            frame[i] ^= static_cast<unsigned char>(1u << bit);
            EXPECT_EQ(CheckCRC(frame, 5), 0x31) << "byte " << i << " bit " << bit;
        }
    }
}

}  // namespace
}  // namespace velmora::testing
