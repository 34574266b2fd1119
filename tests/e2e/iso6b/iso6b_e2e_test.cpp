// ISO 18000-6B end to end against the three sample tags of the simulated reader's field.
#include <velmora.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sim/sim_reader_test.h"

namespace velmora::testing {
namespace {

using Bytes = std::vector<unsigned char>;

// The sample tags, in field order.
const Bytes kTag1 = {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
// Shares its first four bytes with kTag1, while kTag3 differs in the third. The group select test
// separates them by this.
const Bytes kTag2 = {0xE0, 0x04, 0x01, 0x00, 0xAB, 0xCD, 0xEF, 0x01};
const Bytes kTag3 = {0xE0, 0x04, 0x02, 0x00, 0x11, 0x22, 0x33, 0x44};

// The condition code for equal. The tests also use 2 for greater, and 4 as a code that does not
// exist.
constexpr unsigned char kEqual = 0;
constexpr unsigned char kMemoryLocked = 0x04;

// Wraps the 6B commands so that tests can pass and compare whole byte vectors. The helpers take
// UIDs and data by value because the library wants pointers to non-const bytes, and the constants
// above must stay unchanged.
class Iso6bEndToEnd : public SimReaderTest {
  protected:
    // The UIDs of a group-select inventory; `count` is the reader's tag count.
    std::set<Bytes> Multiple(unsigned char condition, unsigned char start, unsigned char mask,
                             Bytes compare, int* result, unsigned int* count = nullptr) {
        unsigned char frame_byte = 0;
        // Room for 31 UIDs of 8 bytes, the longest list one answer brings.
        unsigned char uids[248] = {};
        // A value no answer can give, so a count left unwritten is noticed.
        unsigned int tags = 0xFFFF;
        *result = InventoryMultiple_6B(&address_, condition, start, mask, compare.data(),
                                       &frame_byte, uids, &tags, handle_);
        if (count != nullptr) *count = tags;
        std::set<Bytes> found;
        // The result is checked along with the count: after a failed call tags may still be
        // 0xFFFF, which would run far past the array.
        for (unsigned int i = 0; *result == 0 && i < tags; ++i)
            found.insert(Bytes(uids + 8 * i, uids + 8 * i + 8));
        return found;
    }

    // Copies count bytes out of a 64-byte buffer, so count must not exceed 64. After a failed call
    // data holds whatever is in the buffer, normally zeros.
    int Read(Bytes uid, unsigned char start, unsigned char count, Bytes* data, int* error_code) {
        unsigned char buffer[64] = {};
        const int result =
            ReadData_6B(&address_, uid.data(), start, count, buffer, error_code, handle_);
        *data = Bytes(buffer, buffer + count);
        return result;
    }

    int Write(Bytes uid, unsigned char start, Bytes data, unsigned char* written, int* error_code) {
        return WriteData_6B(&address_, uid.data(), start, data.data(),
                            static_cast<unsigned char>(data.size()), written, error_code, handle_);
    }
};

TEST_P(Iso6bEndToEnd, SingleInventoryFindsTheFirstTag) {
    unsigned char frame_byte = 0;
    unsigned char record[10] = {};
    ASSERT_EQ(InventorySingle_6B(&address_, &frame_byte, record, handle_), 0);
    EXPECT_EQ(frame_byte, 1);
    EXPECT_EQ(Bytes(record, record + 8), kTag1);
    EXPECT_EQ(record[8], 170);  // RSSI
}

// The top bit of the mask selects the first compare byte, so 0xF0 compares bytes 0 to 3 and 0x80
// only byte 0. Positions count from start: with start 8, mask 0x80 looks at memory byte 8, where
// tag 1 has 'V' = 0x56, greater than 0x50.
TEST_P(Iso6bEndToEnd, MultipleInventoryByGroupSelect) {
    int result = -1;
    unsigned int count = 0;
    // No compare byte selected: every tag is equal.
    EXPECT_EQ(Multiple(kEqual, 0, 0x00, Bytes(8, 0), &result, &count),
              (std::set<Bytes>{kTag1, kTag2, kTag3}));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 3u);

    // The first four UID bytes E0 04 01 00.
    EXPECT_EQ(Multiple(kEqual, 0, 0xF0, {0xE0, 0x04, 0x01, 0x00, 0, 0, 0, 0}, &result),
              (std::set<Bytes>{kTag1, kTag2}));
    EXPECT_EQ(result, 0);
    // Memory byte 8 greater than 0x50: only tag 1 holds "VELMORA" there.
    EXPECT_EQ(Multiple(2, 8, 0x80, {0x50, 0, 0, 0, 0, 0, 0, 0}, &result), (std::set<Bytes>{kTag1}));
    EXPECT_EQ(result, 0);

    // Each sample UID begins with 0xE0, so nothing equals 0x01 and the answer is the Status for no
    // tag.
    Multiple(kEqual, 0, 0x80, {0x01, 0, 0, 0, 0, 0, 0, 0}, &result);
    EXPECT_EQ(result, 0xFB);
    Multiple(4, 0, 0x00, Bytes(8, 0), &result);  // no such condition
    EXPECT_EQ(result, 0xFF);
}

TEST_P(Iso6bEndToEnd, TheLargestUidListFillsOneAnswer) {
    // Adds 40 tags, more than the 31 that fit into one answer. The last UID byte numbers them.
    State([](sim::ReaderState& s) {
        for (std::uint8_t i = 0; i < 40; ++i)
            s.field.iso6b.push_back(sim::Iso6bTag::Make({0xE0, 0x04, 0x09, 0, 0, 0, 0, i}));
    });
    unsigned char frame_byte = 0;
    // Eight bytes beyond the largest list, filled with 0xEE to show a write past its end.
    unsigned char uids[248 + 8];
    std::fill(std::begin(uids), std::end(uids), 0xEE);
    unsigned int count = 0;
    // Mask 0xE0 compares the first three bytes only. The sample tags have 01 or 02 in the third
    // place, so 09 leaves just the added tags.
    unsigned char compare[8] = {0xE0, 0x04, 0x09};
    ASSERT_EQ(InventoryMultiple_6B(&address_, kEqual, 0, 0xE0, compare, &frame_byte, uids, &count,
                                   handle_),
              0);
    EXPECT_EQ(count, 31u);
    // The list holds the first 31 added tags in field order, without gaps.
    for (unsigned int i = 0; i < count; ++i)
        EXPECT_EQ(uids[8 * i + 7], i);
    EXPECT_EQ(Bytes(uids + 248, uids + 256), Bytes(8, 0xEE));  // nothing past the list
}

TEST_P(Iso6bEndToEnd, ReadWriteAndReadBack) {
    Bytes data;
    int error_code = 0;
    // The UID takes memory bytes 0 to 7, so the text starts at byte 8.
    ASSERT_EQ(Read(kTag1, 8, 7, &data, &error_code), 0);
    EXPECT_EQ(std::string(data.begin(), data.end()), "VELMORA");
    // The library sets -1 on success, which is why error_code starts at 0.
    EXPECT_EQ(error_code, -1);

    unsigned char written = 0xEE;
    error_code = 0;
    ASSERT_EQ(Write(kTag2, 40, {0xDE, 0xAD, 0xBE, 0xEF}, &written, &error_code), 0);
    EXPECT_EQ(written, 4);
    EXPECT_EQ(error_code, -1);
    ASSERT_EQ(Read(kTag2, 40, 4, &data, &error_code), 0);
    EXPECT_EQ(data, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));

    // Past the end of the 224-byte memory: the tag's error code.
    EXPECT_EQ(Read(kTag2, 220, 8, &data, &error_code), 0xFC);
    // Bytes 220 to 227 were asked for, but the last one is 223.
    EXPECT_EQ(error_code, 0x03);

    // A tag that is not there: its Status, the error code untouched.
    error_code = 77;
    EXPECT_EQ(Read({1, 2, 3, 4, 5, 6, 7, 8}, 8, 1, &data, &error_code), 0xFB);
    EXPECT_EQ(error_code, 77);
}

TEST_P(Iso6bEndToEnd, LockedBytesRefuseWrites) {
    unsigned char state = 0xEE;
    int error_code = 0;
    Bytes uid = kTag3;
    ASSERT_EQ(CheckLock_6B(&address_, uid.data(), 30, &state, &error_code, handle_), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(error_code, -1);

    unsigned char written = 0;
    // The value has to be written before the lock, since byte 30 takes no more writes afterwards.
    ASSERT_EQ(Write(kTag3, 30, {0x11}, &written, &error_code), 0);
    error_code = 0;
    ASSERT_EQ(Lock_6B(&address_, uid.data(), 30, &error_code, handle_), 0);
    EXPECT_EQ(error_code, -1);
    ASSERT_EQ(CheckLock_6B(&address_, uid.data(), 30, &state, &error_code, handle_), 0);
    EXPECT_EQ(state, 1);

    written = 0xEE;
    // The write covers bytes 29 and 30, and the one locked byte is enough to have it refused.
    EXPECT_EQ(Write(kTag3, 29, {0x22, 0x33}, &written, &error_code), 0xFC);
    EXPECT_EQ(error_code, kMemoryLocked);
    EXPECT_EQ(written, 0xEE);  // untouched on a tag error
    Bytes data;
    ASSERT_EQ(Read(kTag3, 29, 2, &data, &error_code), 0);
    // data[1] is byte 30, which still holds the value from before the lock.
    EXPECT_EQ(data[1], 0x11);

    // Bytes the sample file locks, and the UID bytes, come locked.
    uid = kTag1;
    ASSERT_EQ(CheckLock_6B(&address_, uid.data(), 9, &state, &error_code, handle_), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(Write(kTag1, 8, {0x41}, &written, &error_code), 0xFC);
    EXPECT_EQ(error_code, kMemoryLocked);
    EXPECT_EQ(Write(kTag1, 0, {0x00}, &written, &error_code), 0xFC);
    EXPECT_EQ(error_code, kMemoryLocked);
}

// Each test runs over the pseudo-terminal and over TCP.
INSTANTIATE_TEST_SUITE_P(Transports, Iso6bEndToEnd,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp),
                         TransportName);

}  // namespace
}  // namespace velmora::testing
