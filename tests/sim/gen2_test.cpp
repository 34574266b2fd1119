// Gen2 inventories, memory access, passwords, locks, kill, privacy, EAS and chip commands.
#include <gtest/gtest.h>

#include <set>

#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using test_support::DataOf;
using test_support::SimTest;
using test_support::SplitFrames;
using test_support::TestTag;

const Bytes kNoPassword = {0, 0, 0, 0};
// The access password SetUp gives tag 2, high byte first.
const Bytes kAccess = {0x12, 0x34, 0x56, 0x78};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// EPC form address: E, EPC bytes.
Bytes ByEpc(const Bytes& epc) {
    // E counts 16-bit words, so a 12-byte EPC gives 6. The EPC must have an even number of bytes,
    // or the count would leave out the last one.
    return Concat({{static_cast<std::uint8_t>(epc.size() / 2)}, epc});
}

// Puts 30 tags in the field for each test. GoogleTest builds a new fixture every time, so kills,
// locks and writes of one test do not reach the next.
class Gen2 : public SimTest {
  protected:
    void SetUp() override {
        std::vector<Gen2Tag> tags;
        for (std::uint8_t n = 1; n <= 30; ++n)
            tags.push_back(TestTag(n));
        // Tag n sits at index n - 1. Tag 2 is replaced by one with an access and a kill password,
        // which is why the password, lock and kill tests address it.
        tags[1] = TestTag(2, 0x12345678, 0xCAFEF00D);
        SetTags(std::move(tags));
    }
    // Builds the EPC afresh instead of reading the field, so it stays the initial one even after a
    // test has renamed the tag.
    Bytes Epc(std::uint8_t n) { return TestTag(n).Epc(); }

    // Decodes an inventory answer: every frame checked, EPCs of all records returned.
    std::vector<Bytes> InventoryEpcs(const Bytes& data) {
        const auto frames = SplitFrames(Exchange(0x01, data));
        std::vector<Bytes> epcs;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Bytes& f = frames[i];
            // Only the last frame may say the inventory is done; the ones before it must announce
            // more.
            EXPECT_EQ(f[3], i + 1 < frames.size() ? status::kMoreFrames : status::kInventoryDone);
            // One Len byte counts at most 255 bytes behind it, which makes 256 with itself.
            EXPECT_LE(f.size(), 256u);
            // Records start behind Len, address, command, status, antenna and count. A 12-byte EPC
            // takes 14 bytes, so a frame with one such record has its CRC at 20 and is 22 bytes
            // long.
            std::size_t at = 6, records = 0;
            while (at < f.size() - 2) {
                const std::size_t len = f[at];
                epcs.emplace_back(f.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                  f.begin() + static_cast<std::ptrdiff_t>(at + 1 + len));
                at += len + 2;  // length byte, ID, RSSI
                ++records;
            }
            // Landing exactly on the CRC shows that the record lengths add up; a wrong length byte
            // would overshoot or stop elsewhere.
            EXPECT_EQ(at, f.size() - 2);
            EXPECT_EQ(f[5], records);
        }
        return epcs;
    }
};

TEST_F(Gen2, InventoryOfManyTagsSpansSeveralFrames) {
    const auto frames = SplitFrames(Exchange(0x01, {0x04, 0x00}));
    // 30 records of 14 bytes are 420 bytes, more than one Len byte can count.
    EXPECT_GT(frames.size(), 1u);
    const auto epcs = InventoryEpcs({0x04, 0x00});
    ASSERT_EQ(epcs.size(), 30u);
    // The set would shrink if a tag were reported twice in place of another.
    EXPECT_EQ(std::set<Bytes>(epcs.begin(), epcs.end()).size(), 30u);
    EXPECT_EQ(epcs[4], Epc(5));
}

TEST_F(Gen2, InventoryMaskSelectsTags) {
    // Mask on the last EPC byte (bit address 0x20 + 88 = 120), 8 bits, value 7, followed by
    // the three-byte block (a lone 1-to-8-bit mask would read as the two optional blocks).
    const auto epcs = InventoryEpcs({0x04, 0x00, 0x01, 0x00, 0x78, 0x08, 0x07, 0x00, 0x00, 0x0A});
    ASSERT_EQ(epcs.size(), 1u);
    EXPECT_EQ(epcs[0], Epc(7));
}

TEST_F(Gen2, FiveBytesBehindTheLeadingBytesAreTheTwoBlocks) {
    // As blocks: TID word 2 (1 word), target 0, antenna 1, scan time 10. (As a mask it would
    // be bank 2, bit address 0x0100, 1 bit, and select nothing.)
    const auto ids = InventoryEpcs({0x04, 0x00, 0x02, 0x01, 0x00, 0x01, 0x0A});
    ASSERT_EQ(ids.size(), 30u);
    EXPECT_EQ(ids[0], (Bytes{0x20, 0x00}));
}

TEST_F(Gen2, InventoryWithTidBlockCarriesTidWords) {
    const auto epcs = InventoryEpcs({0x04, 0x00, 0x02, 0x02});
    ASSERT_EQ(epcs.size(), 30u);
    // Two words from TID word 2 are bytes 4 to 7, and the last of them is the tag's number.
    EXPECT_EQ(epcs[2], (Bytes{0x20, 0x00, 0x00, 0x03}));
}

TEST_F(Gen2, FastAndSingleTagInventories) {
    const auto fast = SplitFrames(Exchange(0x00, {0x04, 0x00, 0x00, 0x01, 0x0A}));
    ASSERT_FALSE(fast.empty());
    EXPECT_EQ(fast.back()[3], status::kInventoryDone);
    EXPECT_EQ(fast[0][4], 0x01);  // antenna mask scanned
    const Bytes single = Answer(0x0F);
    EXPECT_EQ(single[3], status::kInventoryDone);
    EXPECT_EQ(single[4], 1);
    // The EPC starts at 6 here, one byte earlier than in the frames InventoryEpcs decodes, and
    // ends before 18.
    EXPECT_EQ(Bytes(single.begin() + 6, single.begin() + 18), Epc(1));
    SetTags({});
    EXPECT_EQ(StatusOf(0x0F), status::kNoTag);
    // Without tags this command still answers with a finished, empty inventory, where the
    // single-tag command reports that there is no tag. Len 7 covers address, command, status,
    // antenna, count and CRC.
    const auto none = SplitFrames(Exchange(0x01, {0x04, 0x00}));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0][0], 7);
    EXPECT_EQ(none[0][5], 0);
}

TEST_F(Gen2, WriteThenReadByEpcAndByMask) {
    // A write starts with its word count, here 2, ahead of the EPC address. Bank, word address,
    // data and password follow; a read has its count behind the word address instead.
    const Bytes write =
        Concat({{0x02}, ByEpc(Epc(3)), {0x03, 0x04, 0xAB, 0xCD, 0x12, 0x34}, kNoPassword});
    EXPECT_EQ(StatusOf(0x03, write), 0x00);
    const Bytes read = Concat({ByEpc(Epc(3)), {0x03, 0x04, 0x02}, kNoPassword});
    EXPECT_EQ(DataOf(Answer(0x02, read)), (Bytes{0xAB, 0xCD, 0x12, 0x34}));
    // Mask form: the TID's last byte (bit address 56) is 3.
    const Bytes by_mask =
        Concat({{0xFF, 0x03, 0x04, 0x02}, kNoPassword, {0x02, 0x00, 0x38, 0x08, 0x03}});
    // 0xFF in the place of E selects the mask form, whose mask comes last, behind the password:
    // bank 2, bit address 0x0038, 8 bits, value 3. It must find the tag just written by EPC.
    EXPECT_EQ(DataOf(Answer(0x02, by_mask)), (Bytes{0xAB, 0xCD, 0x12, 0x34}));
    // Two-byte word address and block write.
    const Bytes ext_write =
        Concat({{0x01}, ByEpc(Epc(3)), {0x03, 0x00, 0x10, 0x55, 0xAA}, kNoPassword});
    EXPECT_EQ(StatusOf(0x16, ext_write), 0x00);
    const Bytes ext_read = Concat({ByEpc(Epc(3)), {0x03, 0x00, 0x10, 0x01}, kNoPassword});
    EXPECT_EQ(DataOf(Answer(0x15, ext_read)), (Bytes{0x55, 0xAA}));
    // Same layout as the read: bank 3, from word 4, two words. Sending the earlier read again then
    // shows both words cleared.
    const Bytes erase = Concat({ByEpc(Epc(3)), {0x03, 0x04, 0x02}, kNoPassword});
    EXPECT_EQ(StatusOf(0x07, erase), 0x00);
    EXPECT_EQ(DataOf(Answer(0x02, read)), (Bytes{0, 0, 0, 0}));
}

TEST_F(Gen2, ReadOfWordCountZeroReturnsTheRestOfTheBank) {
    const Bytes read = Concat({ByEpc(Epc(4)), {0x02, 0x00, 0x00}, kNoPassword});
    EXPECT_EQ(DataOf(Answer(0x02, read)), TestTag(4).banks[bank::kTid]);
}

TEST_F(Gen2, TagErrorsComeAsStatusFCWithTheCode) {
    struct Case {
        const char* name;
        std::uint8_t command;
        Bytes data;
        std::uint8_t code;
    };
    // Each of these requests is refused, so none changes the field for the next. The overrun case
    // asks for words 31 and 32, and the bad kill password differs from the real one in its last
    // digit only.
    const std::vector<Case> cases = {
        {"wrong password", 0x02, Concat({ByEpc(Epc(2)), {0x03, 0x00, 0x01}, {1, 2, 3, 4}}),
         tag_error::kWrongPassword},
        {"past the bank", 0x02, Concat({ByEpc(Epc(1)), {0x03, 0x1F, 0x02}, kNoPassword}),
         tag_error::kMemoryOverrun},
        {"TID comes locked", 0x03,
         Concat({{0x01}, ByEpc(Epc(1)), {0x02, 0x00, 0x00, 0x00}, kNoPassword}),
         tag_error::kMemoryLocked},
        {"kill with wrong password", 0x05, Concat({ByEpc(Epc(2)), {0xCA, 0xFE, 0xF0, 0x0E}}),
         tag_error::kWrongPassword},
        {"kill password zero", 0x05, Concat({ByEpc(Epc(1)), kNoPassword}), tag_error::kOther},
        {"QT on another chip", 0x11, Concat({ByEpc(Epc(1)), kNoPassword}),
         tag_error::kNotSupported},
    };
    for (const Case& c : cases) {
        const Bytes frame = Answer(c.command, c.data);
        // Len, address, command, status, error code and two CRC bytes.
        ASSERT_EQ(frame.size(), 7u) << c.name;
        EXPECT_EQ(frame[3], status::kTagError) << c.name;
        EXPECT_EQ(frame[4], c.code) << c.name;
    }
    // An EPC nobody carries leaves no tag to blame, so the answer is a plain status without an
    // error code.
    EXPECT_EQ(StatusOf(0x02, Concat({ByEpc(Bytes(12, 0x77)), {0x03, 0x00, 0x01}, kNoPassword})),
              status::kNoTag);
}

// The steps build on each other and cannot be reordered: tag 2 goes from open to locked to
// permanently locked, and the last of these has no way back.
TEST_F(Gen2, LockedMemoryNeedsTheAccessPassword) {
    const Bytes lock = Concat({ByEpc(Epc(2)), {0x04, 0x02}, kAccess});  // User: locked
    EXPECT_EQ(StatusOf(0x06, lock), 0x00);
    const Bytes open_write = Concat({{0x01}, ByEpc(Epc(2)), {0x03, 0x00, 0x11, 0x11}, kNoPassword});
    const Bytes secured_write = Concat({{0x01}, ByEpc(Epc(2)), {0x03, 0x00, 0x11, 0x11}, kAccess});
    EXPECT_EQ(Answer(0x03, open_write)[4], tag_error::kMemoryLocked);
    EXPECT_EQ(StatusOf(0x03, secured_write), 0x00);
    // Lock of a tag that is not secured; then permanent lock cannot be undone.
    EXPECT_EQ(Answer(0x06, Concat({ByEpc(Epc(2)), {0x04, 0x00}, kNoPassword}))[4],
              tag_error::kWrongPassword);
    EXPECT_EQ(StatusOf(0x06, Concat({ByEpc(Epc(2)), {0x04, 0x03}, kAccess})), 0x00);
    EXPECT_EQ(Answer(0x06, Concat({ByEpc(Epc(2)), {0x04, 0x00}, kAccess}))[4],
              tag_error::kMemoryLocked);
    // The write that succeeded under the plain lock now fails even with the right password.
    EXPECT_EQ(Answer(0x03, secured_write)[4], tag_error::kMemoryLocked);
    EXPECT_EQ(StatusOf(0x06, Concat({ByEpc(Epc(2)), {0x05, 0x00}, kAccess})),
              status::kParameterError);
}

TEST_F(Gen2, PasswordsLiveInTheReservedBank) {
    const Bytes read = Concat({ByEpc(Epc(2)), {0x00, 0x00, 0x04}, kAccess});
    // The kill password fills words 0 and 1, the access password words 2 and 3.
    EXPECT_EQ(DataOf(Answer(0x02, read)), (Bytes{0xCA, 0xFE, 0xF0, 0x0D, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(StatusOf(0x06, Concat({ByEpc(Epc(2)), {0x01, 0x02}, kAccess})), 0x00);
    const Bytes unsecured = Concat({ByEpc(Epc(2)), {0x00, 0x02, 0x02}, kNoPassword});
    // This lock stops reading too, not just writing, so the password cannot be fetched without
    // knowing it.
    EXPECT_EQ(Answer(0x02, unsecured)[4], tag_error::kMemoryLocked);
}

TEST_F(Gen2, KilledTagDropsOutOfInventories) {
    EXPECT_EQ(StatusOf(0x05, Concat({ByEpc(Epc(2)), {0xCA, 0xFE, 0xF0, 0x0D}})), 0x00);
    const auto epcs = InventoryEpcs({0x04, 0x00});
    EXPECT_EQ(epcs.size(), 29u);
    // The size alone would not tell which tag is gone.
    EXPECT_EQ(std::count(epcs.begin(), epcs.end(), Epc(2)), 0);
    EXPECT_EQ(StatusOf(0x02, Concat({ByEpc(Epc(2)), {0x01, 0x02, 0x01}, kAccess})), status::kNoTag);
}

TEST_F(Gen2, WriteEpcRenamesTheTagAndKeepsThePcAndCrc) {
    const Bytes new_epc = {0x30, 0x00, 0x11, 0x22, 0x33, 0x44};
    // The request names no tag, only word count, password and new EPC. The first tag in the field
    // takes it, as epcs[0] shows below.
    EXPECT_EQ(StatusOf(0x04, Concat({{0x03}, kNoPassword, new_epc})), 0x00);
    const auto epcs = InventoryEpcs({0x04, 0x00});
    EXPECT_EQ(epcs[0], new_epc);
    // Word 0 is the CRC and word 1 the PC, so the PC is in bytes 2 and 3. Its top five bits hold
    // the EPC length in words: 3 shifted left by 3 is 0x18.
    const Bytes pc_and_crc =
        DataOf(Answer(0x02, Concat({ByEpc(new_epc), {0x01, 0x00, 0x02}, kNoPassword})));
    EXPECT_EQ(pc_and_crc[2], 0x18);  // PC: 3 words
    const Bytes covered = {pc_and_crc[2], pc_and_crc[3], 0x30, 0x00, 0x11, 0x22, 0x33, 0x44};
    // The stored CRC covers the PC and the EPC, so both a new length and new EPC bytes require it
    // to be recomputed.
    EXPECT_EQ(BigEndian16(pc_and_crc.data()), Gen2Crc16(covered));
}

TEST_F(Gen2, PrivacyHidesTheTagUntilReset) {
    EXPECT_EQ(DataOf(Answer(0x0B))[0], 0);
    EXPECT_EQ(StatusOf(0x08, Concat({ByEpc(Epc(2)), kAccess})), 0x00);
    EXPECT_EQ(InventoryEpcs({0x04, 0x00}).size(), 29u);
    EXPECT_EQ(DataOf(Answer(0x0B))[0], 1);
    EXPECT_EQ(Answer(0x0A, {1, 2, 3, 4})[4], tag_error::kWrongPassword);
    // The reset carries only the password, no EPC: the tag is hidden and cannot be picked by
    // address.
    EXPECT_EQ(StatusOf(0x0A, kAccess), 0x00);
    EXPECT_EQ(InventoryEpcs({0x04, 0x00}).size(), 30u);
}

TEST_F(Gen2, EasAlarmFollowsTheEasFlag) {
    // The alarm request addresses no tag. It succeeds while a tag in the field has the flag set
    // and otherwise answers that there is none.
    EXPECT_EQ(StatusOf(0x0D), status::kNoTag);
    EXPECT_EQ(StatusOf(0x0C, Concat({ByEpc(Epc(5)), kNoPassword, {0x01}})), 0x00);
    EXPECT_EQ(StatusOf(0x0D), 0x00);
    EXPECT_EQ(StatusOf(0x0C, Concat({ByEpc(Epc(5)), kNoPassword, {0x00}})), 0x00);
    EXPECT_EQ(StatusOf(0x0D), status::kNoTag);
}

TEST_F(Gen2, BlockLockFreezesUserBlocks) {
    EXPECT_EQ(StatusOf(0x0E, Concat({ByEpc(Epc(6)), kNoPassword, {0x02}})), 0x00);
    // Returns the whole frame, because a success is judged by the status at 3 and a refusal by the
    // error code at 4.
    const auto write = [&](std::uint8_t word) {
        return Answer(0x03, Concat({{0x01}, ByEpc(Epc(6)), {0x03, word, 0x01, 0x02}, kNoPassword}));
    };
    // Words 3 and 8 lie just outside the frozen range and word 4 is its first, so a range shifted
    // by one at the start would show.
    EXPECT_EQ(write(0x03)[3], 0x00);
    EXPECT_EQ(write(0x04)[4], tag_error::kMemoryLocked);
    EXPECT_EQ(write(0x08)[3], 0x00);
}

TEST_F(Gen2, MonzaQtParameterRoundTrip) {
    // Marks tag 1 as the chip that knows QT; without this the command is refused as not supported.
    State([](ReaderState& s) { s.field.gen2[0].monza4qt = true; });
    EXPECT_EQ(StatusOf(0x12, Concat({ByEpc(Epc(1)), {0x00, 0x40}, kNoPassword})), 0x00);
    EXPECT_EQ(DataOf(Answer(0x11, Concat({ByEpc(Epc(1)), kNoPassword}))), (Bytes{0x00, 0x40}));
    EXPECT_EQ(DataOf(Answer(0x3A, {0x07})), (Bytes{0x07}));
}

TEST_F(Gen2, MalformedTagAccessGetsLengthError) {
    EXPECT_EQ(StatusOf(0x02, Concat({{0x06}, Epc(1), {0x03}})), status::kLengthError);
    EXPECT_EQ(StatusOf(0x02, Concat({{0xFF, 0x03, 0x00, 0x01}, kNoPassword, {0x01, 0x00}})),
              status::kLengthError);
    // The mask promises 0x60 = 96 bits, but its 12 bytes are not there. Four bytes cannot pass for
    // the optional blocks either, which take 2, 3 or 5.
    EXPECT_EQ(StatusOf(0x01, {0x04, 0x00, 0x01, 0x00, 0x20, 0x60}), status::kLengthError);
}

}  // namespace
}  // namespace velmora::sim
