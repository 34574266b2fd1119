// What the configuration getters copy out, the SetMask lengths, and the null pointers that
// are refused before anything is sent.
#include <velmora.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>

#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

using ConfigUnpack = ScriptedSerialTest;

// The system parameter record with Data[i] = 0x40 + i.
Bytes Record(std::size_t data_bytes) {
    // No two bytes are alike: 45 of them run from 0x40 to 0x6C, so a field copied from the wrong
    // offset shows up.
    Bytes data(data_bytes);
    std::iota(data.begin(), data.end(), std::uint8_t{0x40});
    return data;
}

// Gathers the outputs of GetSystemParameter in one value, so that a single comparison can tell
// whether any of them changed.
struct SystemParameters {
    std::array<unsigned char, 7> leading;  // fields 0-5 and the mask bank
    unsigned short maskAddress;
    unsigned char maskBits;
    std::array<unsigned char, 32> mask;
    // Data 42 to 44, which the shorter record does not have.
    std::array<unsigned char, 3> trailing;

    static SystemParameters Filled(unsigned char value) {
        SystemParameters p{};
        p.leading.fill(value);
        // Multiplying by 0x101 repeats the byte in both halves: 0x11 becomes 0x1111.
        p.maskAddress = static_cast<unsigned short>(value * 0x101);
        p.maskBits = value;
        p.mask.fill(value);
        p.trailing.fill(value);
        return p;
    }
    // Compares member by member, so padding bytes play no part.
    bool operator==(const SystemParameters&) const = default;
};

// Hands the fields over in the order of the library's parameters, which is also their order in the
// record.
int Get(SystemParameters& p, unsigned char* address, int handle) {
    unsigned char* l = p.leading.data();
    return GetSystemParameter(address, l, l + 1, l + 2, l + 3, l + 4, l + 5, l + 6, &p.maskAddress,
                              &p.maskBits, p.mask.data(), &p.trailing[0], &p.trailing[1],
                              &p.trailing[2], handle);
}

TEST_F(ConfigUnpack, SystemParameterRecordInBothLengths) {
    // 45 bytes is the full record; 42 ends right after the 32 mask bytes.
    for (const std::size_t data_bytes : {45u, 42u}) {
        SCOPED_TRACE(data_bytes);
        // Data 7 and 8 are 0x47 and 0x48 in both rounds, so the mask address must come out as
        // 0x4847.
        const Bytes data = Record(data_bytes);
        reader.AnswerNextWrite(Response(0x00, 0x36, 0x00, data));
        // The marker 0x11 does not occur in the record, so a field that was not written can be
        // recognised.
        SystemParameters p = SystemParameters::Filled(0x11);
        unsigned char address = 0x00;
        ASSERT_EQ(Get(p, &address, kPort), 0);
        EXPECT_EQ(Sent(), Request(0x00, 0x36));
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(p.leading[i], data[i]) << i;
        // The two address bytes in frame order, so Data 7 is the low byte.
        EXPECT_EQ(p.maskAddress, data[7] | (data[8] << 8));
        EXPECT_EQ(p.maskBits, data[9]);
        // All 32 mask bytes are copied whatever the bit count says. Here it is 0x49, or 73 bits,
        // which would need only 10 bytes.
        EXPECT_EQ(Bytes(p.mask.begin(), p.mask.end()), Bytes(data.begin() + 10, data.begin() + 42));
        if (data_bytes == 45) {
            EXPECT_EQ(Bytes(p.trailing.begin(), p.trailing.end()),
                      Bytes(data.begin() + 42, data.end()));
        } else {
            // Len 47: the 12th output is set to 0, the last two keep what they held.
            EXPECT_EQ(p.trailing[0], 0);
            EXPECT_EQ(p.trailing[1], 0x11);
            EXPECT_EQ(p.trailing[2], 0x11);
        }
    }
}

TEST_F(ConfigUnpack, SystemParameterWithNonZeroStatusWritesNothing) {
    // The answer carries a complete record along with status 0x0B, so it is the status that stops
    // the copy and not missing data. The reader's address 0x05 is not written back either.
    reader.AnswerNextWrite(Response(0x05, 0x36, 0x0B, Record(45)));
    SystemParameters p = SystemParameters::Filled(0x11);
    unsigned char address = 0x00;
    EXPECT_EQ(Get(p, &address, kPort), 0x0B);
    EXPECT_EQ(p, SystemParameters::Filled(0x11));
    EXPECT_EQ(address, 0x00);
}

struct GetterCase {
    std::string name;
    std::uint8_t cmd;
    // Must not exceed 6, the number of bytes in the test's answer, and must stay below the 8 bytes
    // of its output buffer.
    std::size_t outputBytes;
    // Takes the address, the output and the handle, in that order.
    std::function<int(unsigned char*, unsigned char*, int)> call;
};

void PrintTo(const GetterCase& c, std::ostream* os) {
    *os << c.name;
}

const GetterCase kGetters[] = {
    {"GetGPIOStatus", 0x47, 1, [](auto* a, auto* out, int h) { return GetGPIOStatus(a, out, h); }},
    {"GetRevDelay", 0x31, 1, [](auto* a, auto* out, int h) { return GetRevDelay(a, out, h); }},
    {"GetTime", 0x42, 6, [](auto* a, auto* out, int h) { return GetTime(a, out, h); }},
};

class Getter : public ScriptedSerialTest, public ::testing::WithParamInterface<GetterCase> {};

TEST_P(Getter, CopiesItsDataOnStatusZeroOnly) {
    const GetterCase& c = GetParam();
    // Six bytes suit GetTime; the one-byte getters must take the first and ignore the others.
    const Bytes data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    unsigned char out[8];
    std::memset(out, 0xA5, sizeof out);
    unsigned char address = 0x00;
    reader.AnswerNextWrite(Response(0x00, c.cmd, 0x00, data));
    ASSERT_EQ(c.call(&address, out, kPort), 0);
    EXPECT_EQ(Bytes(out, out + c.outputBytes), Bytes(data.begin(), data.begin() + c.outputBytes));
    // The buffer has room for this check: for GetTime it looks at out[6].
    EXPECT_EQ(out[c.outputBytes], 0xA5);  // nothing beyond the output

    // The first call changed the buffer, so it is filled again before the answer with status 1,
    // which carries the same data.
    std::memset(out, 0xA5, sizeof out);
    reader.AnswerNextWrite(Response(0x00, c.cmd, 0x01, data));
    EXPECT_EQ(c.call(&address, out, kPort), 0x01);
    EXPECT_EQ(Bytes(out, out + 8), Bytes(8, 0xA5));
}

// The reader is given no answer to send, because the call must fail before it writes anything.
TEST_P(Getter, RefusesANullOutputBeforeSending) {
    unsigned char address = 0x00;
    EXPECT_EQ(GetParam().call(&address, nullptr, kPort), VELMORA_ERR_PARAMETER);
    EXPECT_TRUE(reader.writes().empty());
}

INSTANTIATE_TEST_SUITE_P(Config, Getter, ::testing::ValuesIn(kGetters),
                         [](const auto& param) { return param.param.name; });

TEST_F(ConfigUnpack, SetMaskSendsAsManyMaskBytesAsTheBitCountCovers) {
    unsigned char mask[32];
    std::iota(mask, mask + 32, std::uint8_t{0x80});
    unsigned char mask_address[2] = {0x00, 0x20};
    const struct {
        // The mask bytes are the bit count divided by 8 and rounded up: 8 bits need 1 byte, 9 need
        // 2. The count travels in one byte, so 255 bits and 32 bytes are the most.
        unsigned bits;
        std::size_t maskBytes;
    } cases[] = {{1, 1}, {7, 1}, {8, 1}, {9, 2}, {96, 12}, {255, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        unsigned char address = 0x03;
        reader.AnswerNextWrite(Response(0x03, 0x3B, 0x00));
        ASSERT_EQ(
            SetMask(&address, 0x01, mask_address, static_cast<unsigned char>(c.bits), mask, kPort),
            0);
        Bytes data = {0x01, 0x00, 0x20, static_cast<std::uint8_t>(c.bits)};
        data.insert(data.end(), mask, mask + c.maskBytes);
        EXPECT_EQ(Sent(), Request(0x03, 0x3B, data));
        // Four data bytes stand before the mask, and the address, the command and the CRC add four
        // more. For 96 bits that is 8 + 12 = 20.
        EXPECT_EQ(Sent()[0], 8 + c.maskBytes);
    }
}

// A null mask is accepted only because the bit count is 0; with 8 bits the same null is refused in
// the test below.
TEST_F(ConfigUnpack, SetMaskWithoutBitsDoesNotReadTheMask) {
    unsigned char mask_address[2] = {0x12, 0x34};
    unsigned char address = 0x00;
    reader.AnswerNextWrite(Response(0x00, 0x3B, 0x00));
    EXPECT_EQ(SetMask(&address, 0x02, mask_address, 0, nullptr, kPort), 0);
    // The two mask address bytes go out in the order the caller gave them, with no swap.
    EXPECT_EQ(Sent(), Request(0x00, 0x3B, {0x02, 0x12, 0x34, 0x00}));
}

TEST_F(ConfigUnpack, NullPointersAreRefusedBeforeSending) {
    unsigned char address = 0x00;
    unsigned char bytes[32] = {};
    unsigned short u16 = 0;
    unsigned char* b = bytes;
    // Each call has one pointer that must be refused, apart from the first SetMask, where the mask
    // may be null because the bit count is 0 and the missing mask address is what counts.
    const std::function<int()> calls[] = {
        [&] { return SetRegion(nullptr, 0, 0, kPort); },
        [&] { return SetRfPower(nullptr, 0, kPort); },
        [&] { return SetWorkMode(nullptr, 0, kPort); },
        [&] { return SetMask(&address, 1, nullptr, 0, nullptr, kPort); },
        [&] { return SetMask(&address, 1, bytes, 8, nullptr, kPort); },
        [&] { return SetReal_timeClock(&address, nullptr, kPort); },
        [&] { return SetRelay(nullptr, 0, kPort); },
        [&] {
            // Only the last output is null, so the check has to reach the end of the parameter
            // list. Sharing b among the other outputs does no harm, since the call returns before
            // it writes.
            return GetSystemParameter(&address, b, b, b, b, b, b, b, &u16, b, b, b, b, nullptr,
                                      kPort);
        },
        [&] {
            return GetSystemParameter(&address, b, b, b, b, b, b, b, nullptr, b, b, b, b, b, kPort);
        },
    };
    // The index printed on failure tells which of the calls was not refused.
    for (std::size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(calls[i](), VELMORA_ERR_PARAMETER) << i;
    EXPECT_TRUE(reader.writes().empty());
}

}  // namespace
}  // namespace velmora::testing
