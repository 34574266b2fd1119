// The reader-side Gen2 buffer (0x18, 0x70-0x74), active mode and the tag-information buffer
// (0x43, 0x44).
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using test_support::DataOf;
using test_support::SimTest;
using test_support::SplitFrames;
using test_support::TestTag;

// Puts 25 Gen2 tags and one ISO 18000-6B tag in the field, enough Gen2 records to need more than
// one answer frame.
class TagBuffers : public SimTest {
  protected:
    void SetUp() override {
        std::vector<Gen2Tag> tags;
        for (std::uint8_t n = 1; n <= 25; ++n)
            tags.push_back(TestTag(n));
        SetTags(std::move(tags), {Iso6bTag::Make({0xE0, 0x04, 0, 0, 0, 0, 0, 0x01})});
    }
    // Command 0x74 answers with the number of buffered tags, high byte first.
    std::uint16_t BufferCount() { return BigEndian16(DataOf(Answer(0x74)).data()); }
};

TEST_F(TagBuffers, BufferedInventoryFillsReadsAndEmpties) {
    EXPECT_EQ(BufferCount(), 0);
    // The answer holds two 16-bit numbers, high byte first, and both are 25 here. The repeat below
    // gives the same pair, since tags already in the buffer are not counted again.
    const Bytes counts = DataOf(Answer(0x18, {0x04, 0x00}));
    EXPECT_EQ(counts, (Bytes{0x00, 25, 0x00, 25}));
    // A second round adds no tag twice.
    EXPECT_EQ(DataOf(Answer(0x18, {0x04, 0x00})), (Bytes{0x00, 25, 0x00, 25}));
    EXPECT_EQ(BufferCount(), 25);

    const auto frames = SplitFrames(Exchange(0x72));
    ASSERT_GE(frames.size(), 2u);
    std::size_t records = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Every frame but the last announces that more follow.
        EXPECT_EQ(frames[i][3],
                  i + 1 < frames.size() ? status::kMoreFrames : status::kInventoryDone);
        // Byte 4 is the number of records in this frame; the sum over all frames must give each
        // tag once.
        records += frames[i][4];
        // Records start at byte 5. Each has a length byte, an ID of that length and one more byte,
        // so a 12-byte ID moves `at` on by 14. The walk stops at the two CRC bytes.
        std::size_t at = 5;
        while (at < frames[i].size() - 2)
            at += frames[i][at] + 2u;
        // Landing exactly on the CRC proves that the record lengths add up to the frame's size.
        EXPECT_EQ(at, frames[i].size() - 2);
    }
    EXPECT_EQ(records, 25u);
    EXPECT_EQ(BufferCount(), 25);  // reading does not empty it

    EXPECT_EQ(StatusOf(0x73), 0x00);
    EXPECT_EQ(BufferCount(), 0);
    const auto empty = SplitFrames(Exchange(0x72));
    ASSERT_EQ(empty.size(), 1u);
    // Seven bytes are a frame with no records: length, address, code, status, a count of zero and
    // the CRC.
    EXPECT_EQ(empty[0].size(), 7u);
    EXPECT_EQ(empty[0][3], status::kInventoryDone);
    EXPECT_EQ(empty[0][4], 0);
}

TEST_F(TagBuffers, SaveLengthShortensBufferedIds) {
    // The save length is set before the inventory, so the IDs are already limited to four bytes
    // when they are stored.
    EXPECT_EQ(StatusOf(0x70, {0x04}), 0x00);
    EXPECT_EQ(StatusOf(0x18, {0x04, 0x00}), 0x00);
    const auto frames = SplitFrames(Exchange(0x72));
    ASSERT_FALSE(frames.empty());
    // Byte 5 is the first record's length, and its ID begins at byte 6.
    EXPECT_EQ(frames[0][5], 4);
    EXPECT_EQ(Bytes(frames[0].begin() + 6, frames[0].begin() + 10),
              (Bytes{0xE2, 0x00, 0x34, 0x12}));
}

TEST_F(TagBuffers, ActiveModeSendsFramesAtTheIntervalAndFillsTheInfoBuffer) {
    EXPECT_TRUE(SplitFrames(Exchange(0x43)).size() == 1u);  // only the closing frame
    EXPECT_EQ(StatusOf(0x3D, {0x02}), 0x00);                // 200 ms
    EXPECT_EQ(StatusOf(0x35, {work_mode::kActive}), 0x00);
    // 150 ms is short of the 200 ms interval, so nothing is sent yet. The next 100 ms bring the
    // time to 250 ms and pass the first round.
    EXPECT_TRUE(link_.Advance(Milliseconds(150)).chunks.empty());
    const auto first = SplitFrames(InProcessLink::Joined(link_.Advance(Milliseconds(100))));
    ASSERT_EQ(first.size(), 25u);
    EXPECT_EQ(first[0][2], kActiveModeCommand);
    // In this record byte 0 is the tag type, bytes 9 and 10 a count, byte 11 the ID length, and
    // the ID starts at byte 12.
    const Bytes record = DataOf(first[0]);
    EXPECT_EQ(record[0], 1);    // Gen2
    EXPECT_EQ(record[11], 12);  // EPC length
    EXPECT_EQ(Bytes(record.begin() + 12, record.end()), TestTag(1).Epc());
    // The time goes from 250 to 650 ms, which takes in the rounds at 400 and 600 ms: two rounds of
    // 25 frames.
    const auto two_more = SplitFrames(InProcessLink::Joined(link_.Advance(Milliseconds(400))));
    EXPECT_EQ(two_more.size(), 50u);

    const auto info = SplitFrames(Exchange(0x43));
    // One frame for each of the 25 tags, however often it was seen, and the closing frame.
    ASSERT_EQ(info.size(), 26u);
    for (std::size_t i = 0; i + 1 < info.size(); ++i) {
        EXPECT_EQ(info[i][3], 0x01);
        const Bytes r = DataOf(info[i]);
        EXPECT_EQ(r.size(), 12u + r[11]);
        EXPECT_EQ(BigEndian16(&r[9]), 3);  // seen in three rounds
    }
    // The closing frame has no Data: four leading bytes and the CRC.
    EXPECT_EQ(info.back().size(), 6u);
    EXPECT_EQ(info.back()[3], 0x00);

    // Going back to answer mode stops the rounds, so a full second passes in silence. The buffer
    // keeps its records until 0x44 clears it.
    EXPECT_EQ(StatusOf(0x35, {work_mode::kAnswer}), 0x00);
    EXPECT_TRUE(link_.Advance(Milliseconds(1000)).chunks.empty());
    EXPECT_EQ(StatusOf(0x44), 0x00);
    EXPECT_EQ(SplitFrames(Exchange(0x43)).size(), 1u);
}

TEST_F(TagBuffers, ActiveModeHonoursOutputTagTypeAndTrigger) {
    EXPECT_EQ(StatusOf(0x3E, {tag_type::kIso6b}), 0x00);
    // With buffer-only output the link stays silent while the rounds still fill the
    // tag-information buffer.
    EXPECT_EQ(StatusOf(0x3C, {auto_output::kBufferOnly, 0x00}), 0x00);
    EXPECT_EQ(StatusOf(0x35, {work_mode::kActive}), 0x00);
    EXPECT_TRUE(link_.Advance(Milliseconds(2500)).chunks.empty());
    const auto info = SplitFrames(Exchange(0x43));
    // One record and the closing frame: the 25 Gen2 tags are left out because only the other tag
    // type is selected.
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(DataOf(info[0])[0], 2);  // ISO 18000-6B record

    EXPECT_EQ(StatusOf(0x3C, {auto_output::kLinkOnly, 0x00}), 0x00);
    // In trigger mode the rounds wait for the trigger input. The same 2500 ms is silent with the
    // input off and brings frames once it is on.
    EXPECT_EQ(StatusOf(0x35, {work_mode::kTrigger}), 0x00);
    EXPECT_TRUE(link_.Advance(Milliseconds(2500)).chunks.empty());
    // The input is set directly in the reader's state.
    State([](ReaderState& s) { s.settings.trigger_input = true; });
    EXPECT_FALSE(link_.Advance(Milliseconds(2500)).chunks.empty());
}

}  // namespace
}  // namespace velmora::sim
