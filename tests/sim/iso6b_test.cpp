// ISO 18000-6B inventories and byte memory with per-byte locks.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using test_support::DataOf;
using test_support::SimTest;

// The two UIDs differ only in their last byte, 0x10 against 0x20, which is the byte the group
// select cases compare.
const std::array<std::uint8_t, 8> kUidA = {0xE0, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10};
const std::array<std::uint8_t, 8> kUidB = {0xE0, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x20};

Bytes Uid(const std::array<std::uint8_t, 8>& uid) {
    return Bytes(uid.begin(), uid.end());
}

// Two tags, A ahead of B in the field; the expected lists below rely on that order.
class Iso6b : public SimTest {
  protected:
    void SetUp() override { SetTags({}, {Iso6bTag::Make(kUidA), Iso6bTag::Make(kUidB)}); }
    // Builds a request body of byte address, UID and tail. The tail is the byte count for a read,
    // the data for a write, and empty for a lock or a lock check.
    Bytes Addressed(std::uint8_t address, const std::array<std::uint8_t, 8>& uid, Bytes tail = {}) {
        Bytes data{address};
        data.insert(data.end(), uid.begin(), uid.end());
        data.insert(data.end(), tail.begin(), tail.end());
        return data;
    }
};

TEST_F(Iso6b, SingleInventoryRecord) {
    const Bytes data = DataOf(Answer(0x50));
    ASSERT_EQ(data.size(), 11u);
    EXPECT_EQ(data[0], 1);
    // With two tags present, the single inventory returns just the first.
    EXPECT_EQ(Bytes(data.begin() + 1, data.begin() + 9), Uid(kUidA));
    EXPECT_EQ(data[10], 1);  // antenna
    SetTags({}, {});
    EXPECT_EQ(StatusOf(0x50), status::kNoTag);
}

TEST_F(Iso6b, GroupSelectConditions) {
    struct Case {
        std::uint8_t condition;
        std::uint8_t compare_last;
        std::vector<Bytes> expected;
    };
    // Comparing with a tag's own byte shows that greater and lower are strict: A's 0x10 is not
    // greater than 0x10, and B's 0x20 is not lower than 0x20.
    const std::vector<Case> cases = {
        {iso6b_condition::kEqual, 0x20, {Uid(kUidB)}},
        {iso6b_condition::kNotEqual, 0x20, {Uid(kUidA)}},
        {iso6b_condition::kGreater, 0x10, {Uid(kUidB)}},
        {iso6b_condition::kLower, 0x20, {Uid(kUidA)}},
        {iso6b_condition::kGreater, 0x00, {Uid(kUidA), Uid(kUidB)}},
    };
    for (const Case& c : cases) {
        // Compare only byte 7 (mask bit 0x01) of the 8 bytes from address 0.
        const Bytes request = {c.condition, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, c.compare_last};
        const Bytes data = DataOf(Answer(0x51, request));
        ASSERT_GE(data.size(), 2u);
        EXPECT_EQ(data[1], c.expected.size());
        // UIDs follow the count at byte 1 without separators, so two of them make 18 bytes of
        // data.
        std::vector<Bytes> uids;
        for (std::size_t at = 2; at + 8 <= data.size(); at += 8)
            uids.emplace_back(data.begin() + at, data.begin() + at + 8);
        EXPECT_EQ(uids, c.expected) << int(c.condition);
    }
    EXPECT_EQ(StatusOf(0x51, {0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x30}), status::kNoTag);
    // Differs from the request above only in the condition, which is not a known one; it is
    // rejected before any question of matching tags.
    EXPECT_EQ(StatusOf(0x51, {0x04, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x30}),
              status::kParameterError);
}

TEST_F(Iso6b, WriteReadLockAndCheckLock) {
    EXPECT_EQ(StatusOf(0x53, Addressed(0x10, kUidB, {0x01, 0x02, 0x03})), 0x00);
    EXPECT_EQ(DataOf(Answer(0x52, Addressed(0x10, kUidB, {0x03}))), (Bytes{1, 2, 3}));
    EXPECT_EQ(DataOf(Answer(0x52, Addressed(0x10, kUidA, {0x03}))), (Bytes{0, 0, 0}));
    EXPECT_EQ(DataOf(Answer(0x54, Addressed(0x11, kUidB))), (Bytes{0}));
    EXPECT_EQ(StatusOf(0x55, Addressed(0x11, kUidB)), 0x00);
    EXPECT_EQ(DataOf(Answer(0x54, Addressed(0x11, kUidB))), (Bytes{1}));
    const Bytes refused = Answer(0x53, Addressed(0x10, kUidB, {0x09, 0x09}));
    EXPECT_EQ(refused[3], status::kTagError);
    EXPECT_EQ(refused[4], tag_error::kMemoryLocked);
    // Byte 0x10 was not locked, yet it still holds 1 and not 9: a write that touches one locked
    // byte changes nothing at all.
    EXPECT_EQ(DataOf(Answer(0x52, Addressed(0x10, kUidB, {0x02}))), (Bytes{1, 2}));
    EXPECT_EQ(Answer(0x53, Addressed(0x00, kUidA, {0x00}))[4], tag_error::kMemoryLocked);  // UID
    // Eight bytes from 220 would run to 227, past the end of the memory.
    EXPECT_EQ(Answer(0x52, Addressed(220, kUidA, {0x08}))[4], tag_error::kMemoryOverrun);
    std::array<std::uint8_t, 8> absent = kUidA;
    absent[7] = 0x99;
    EXPECT_EQ(StatusOf(0x52, Addressed(0x10, absent, {0x01})), status::kNoTag);
}

}  // namespace
}  // namespace velmora::sim
