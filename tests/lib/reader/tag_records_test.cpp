// The tag-record parser: Gen2 records and active-mode frames as the reader lays them out.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/frame/crc.h"
#include "reader/tag_records.h"
#include "tests/support/frames.h"

namespace velmora::reader {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One row of the table: the bytes to parse and what the first tag must hold. The last three fields
// count only when firstLength is not -1.
struct RecordCase {
    const char* name;
    // Each record is a length byte, that many ID bytes and one RSSI byte, so a record takes its
    // length plus 2 bytes.
    const char* hex;
    // Bit n stands for antenna n + 1: 0x04 is antenna 3.
    std::uint8_t antennaMask;
    std::size_t records;  // complete records
    // Zero can't mean "none" here, because a record with an empty ID is still a record.
    int firstLength;      // -1: none
    int firstRssi;
    // 0 when the mask has more than one bit set, as with 0x05, since the record then can't be tied
    // to one antenna.
    int antenna;
};

class Gen2Records : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Gen2Records, Parse) {
    const RecordCase& c = GetParam();
    const Bytes data = testing::FromHex(c.hex);
    velmora_tag tags[4];
    RecordContext context;
    context.antennaMask = c.antennaMask;
    context.timeMs = 1234;
    const std::size_t n = ParseGen2Records(data.data(), data.size(), context, tags, 4);
    EXPECT_EQ(n, c.records);
    // When no record is complete the parser has filled no tag, and tags[0] was never initialised,
    // so it must not be read.
    if (c.firstLength >= 0) {
        ASSERT_GE(n, 1u);
        EXPECT_EQ(tags[0].id_length, c.firstLength);
        EXPECT_EQ(tags[0].rssi, c.firstRssi);
        EXPECT_EQ(tags[0].antenna, c.antenna);
        EXPECT_EQ(tags[0].antenna_mask, c.antennaMask);
        EXPECT_EQ(tags[0].time_ms, 1234);
        EXPECT_EQ(tags[0].protocol, VELMORA_GEN2);
    }
}

// In two_records, 02 AABB 7F takes 4 bytes and 04 CCDDEEFF 80 takes 6, which uses up all 10. A
// record cut short ends the parse but keeps those before it: cut_after_one still gives 1. In
// length_past_end the length byte asks for 255 ID bytes where 2 follow, so nothing is counted.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Gen2Records,
    ::testing::Values(RecordCase{"empty", "", 1, 0, -1, 0, 0},
                      RecordCase{"one_epc", "0CE2003412013050001000A000A0", 0x01, 1, 12, 0xA0, 1},
                      RecordCase{"two_records", "02AABB7F04CCDDEEFF80", 0x04, 2, 2, 0x7F, 3},
                      RecordCase{"several_antennas_scanned", "02AABB7F", 0x05, 1, 2, 0x7F, 0},
                      RecordCase{"zero_length_id", "0050", 0x01, 1, 0, 0x50, 1},
                      RecordCase{"cut_rssi", "02AABB", 0x01, 0, -1, 0, 0},
                      RecordCase{"cut_after_one", "02AABB7F0CE200", 0x01, 1, 2, 0x7F, 1},
                      RecordCase{"length_past_end", "FF0102", 0x01, 0, -1, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Gen2RecordsCount, CountsRecordsBeyondTheCapacity) {
    // Three records of 3 bytes each: a length of 1, the ID byte, the RSSI.
    const Bytes data = testing::FromHex("01AA1001BB2001CC30");
    velmora_tag tags[2];
    // The return value is the number found, not the number written. A caller must limit its loop
    // to the capacity, or it reads past its array.
    EXPECT_EQ(ParseGen2Records(data.data(), data.size(), {}, tags, 2), 3u);
    EXPECT_EQ(tags[1].id[0], 0xBB);
}

TEST(Gen2RecordsTid, MarksTidReads) {
    const Bytes data = testing::FromHex("04E2801105C0");
    velmora_tag tag;
    RecordContext context;
    context.idIsTid = true;
    ASSERT_EQ(ParseGen2Records(data.data(), data.size(), context, &tag, 1), 1u);
    // Masking first lets the parser set other flag bits without breaking this check.
    EXPECT_EQ(tag.flags & VELMORA_TAG_ID_IS_TID, VELMORA_TAG_ID_IS_TID);
}

// An active-mode frame around a tag-information record.
Bytes ActiveFrame(const Bytes& record, std::uint8_t status = 0) {
    // The length byte leaves itself out: it counts the three bytes after it, the record and the
    // two CRC bytes, hence + 5. For the 16 bytes of kRecord it is 21, in a frame of 22.
    Bytes frame{static_cast<std::uint8_t>(record.size() + 5), 0x00, 0xEE, status};
    frame.insert(frame.end(), record.begin(), record.end());
    // Room for the CRC has to exist before AppendCrc runs, as it gets a bare pointer and the
    // length without these two bytes.
    frame.resize(frame.size() + 2);
    link::AppendCrc(frame.data(), frame.size() - 2);
    return frame;
}

// By offset: the antenna mask is at 1, the time at 2 to 7 (0x1A is 26, for the year 2026), the
// RSSI at 8, the read count at 9 and 10, the ID length at 11 and the ID from 12 on. The tests that
// change or check bytes depend on these places.
const Bytes kRecord = testing::FromHex(
    "01021A0C17080910B50102"
    "04E2001122");

TEST(ActiveFrames, DecodeTheTagInformationRecord) {
    const Bytes bytes = ActiveFrame(kRecord);
    velmora_active_record record;
    std::size_t consumed = 0;
    ASSERT_EQ(ParseActiveFrames(bytes.data(), bytes.size(), 99, &record, 1, &consumed), 1u);
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(record.tag.protocol, VELMORA_GEN2);
    EXPECT_EQ(record.tag.antenna, 2);
    EXPECT_EQ(record.tag.antenna_mask, 0x02);
    EXPECT_EQ(record.tag.rssi, 0xB5);
    // The count comes high byte first; read the other way round it would be 0x0201.
    EXPECT_EQ(record.read_count, 0x0102u);
    EXPECT_EQ(record.seen.year, 2026);
    EXPECT_EQ(record.seen.month, 12);
    EXPECT_EQ(record.seen.second, 16);
    // This has to stop the test on a wrong length, since the next line reads the fourth ID byte.
    ASSERT_EQ(record.tag.id_length, 4);
    EXPECT_EQ(record.tag.id[3], 0x22);
}

TEST(ActiveFrames, PassOverGarbageBadCrcAndKeepACutFrameForLater) {
    // Taken as a length, 0xAA would ask for more bytes than the whole buffer holds. The parser
    // must step past it and not wait for a frame that long.
    Bytes bytes = testing::FromHex("AA55");
    Bytes spoiled = ActiveFrame(kRecord);
    // Only the last CRC byte changes, so the length and the record still look right and the CRC
    // alone rules the frame out.
    spoiled.back() ^= 0xFF;
    bytes.insert(bytes.end(), spoiled.begin(), spoiled.end());
    const Bytes good = ActiveFrame(kRecord);
    bytes.insert(bytes.end(), good.begin(), good.end());
    // 2 bytes of garbage and two frames of 22 make 46, the point up to which everything is
    // settled.
    const std::size_t before = bytes.size();
    bytes.insert(bytes.end(), good.begin(), good.begin() + 7);  // a frame still coming
    velmora_active_record records[3];
    std::size_t consumed = 0;
    EXPECT_EQ(ParseActiveFrames(bytes.data(), bytes.size(), 0, records, 3, &consumed), 1u);
    // The garbage and the spoiled frame count as consumed, the 7 bytes of the cut frame don't. A
    // caller drops what was consumed and puts new bytes behind the rest.
    EXPECT_EQ(consumed, before);
}

TEST(ActiveFrames, ARecordShorterThanItsLengthIsNotTaken) {
    Bytes record = kRecord;
    record[11] = 9;  // says 9 ID bytes, has 4
    // The CRC is worked out after the change, so the frame itself is valid. Only the check of the
    // ID length against the record can refuse it: 12 + 9 is 21, and the record has 16 bytes.
    const Bytes bytes = ActiveFrame(record);
    velmora_active_record out;
    std::size_t consumed = 0;
    EXPECT_EQ(ParseActiveFrames(bytes.data(), bytes.size(), 0, &out, 1, &consumed), 0u);
}

// An answer of three frames: two records read on antenna 1, one on antenna 2, then the last
// frame (no records, the scanned mask). Each record takes its own frame's byte.
TEST(Gen2RecordsByFrame, EachRecordTakesTheByteOfTheFrameItCameIn) {
    // The data starts with the frame's antenna byte and its number of records, here 01 and 02; the
    // records follow.
    const Bytes first = testing::Response(0x00, 0x01, 0x03,
                                          testing::FromHex("0102"
                                                           "02AAAA50"
                                                           "02BBBB51"));
    const Bytes second = testing::Response(0x00, 0x01, 0x03,
                                           testing::FromHex("0201"
                                                            "02CCCC52"));
    const Bytes last = testing::Response(0x00, 0x01, 0x01, testing::FromHex("0300"));
    Bytes answer = first;
    answer.insert(answer.end(), second.begin(), second.end());
    answer.insert(answer.end(), last.begin(), last.end());
    // The same records with each frame's two leading bytes taken off, which is the form
    // ParseGen2Records reads.
    const Bytes joined = testing::FromHex(
        "02AAAA50"
        "02BBBB51"
        "02CCCC52");

    FrameByte frames[kMaxAnswerFrames];
    const std::size_t count =
        InventoryFrameBytes(answer.data(), answer.size(), joined.size(), frames, kMaxAnswerFrames);
    ASSERT_EQ(count, 2u);  // the last frame adds no tag data
    // An end is an offset into the joined bytes, one past the frame's last record. Two records of
    // 4 bytes end at 8, the third at 12.
    EXPECT_EQ(frames[0].end, 8u);
    EXPECT_EQ(frames[0].byte, 0x01);
    EXPECT_EQ(frames[1].end, 12u);
    EXPECT_EQ(frames[1].byte, 0x02);

    RecordContext context;
    context.antennaMask = 0x03;  // the last frame's byte
    context.frames = frames;
    context.frameCount = count;
    velmora_tag tags[3];
    ASSERT_EQ(ParseGen2Records(joined.data(), joined.size(), context, tags, 3), 3u);
    EXPECT_EQ(tags[0].antenna, 1);
    EXPECT_EQ(tags[1].antenna, 1);
    // The third record starts at offset 8, which is the first frame's end, so it already belongs
    // to the second frame.
    EXPECT_EQ(tags[2].antenna, 2);
    EXPECT_EQ(tags[2].antenna_mask, 0x02);
    // Without the frames, every record has the answer's byte (two antennas: no one antenna).
    context.frameCount = 0;
    // The context still points at the frames; a count of 0 is enough to turn them off.
    ASSERT_EQ(ParseGen2Records(joined.data(), joined.size(), context, tags, 3), 3u);
    EXPECT_EQ(tags[0].antenna, 0);
    EXPECT_EQ(tags[0].antenna_mask, 0x03);
    // A short answer: no frame past the bytes that arrived.
    EXPECT_EQ(InventoryFrameBytes(answer.data(), 5, joined.size(), frames, kMaxAnswerFrames), 0u);
}

TEST(SingleAntennaOf, NamesOneAntennaOnly) {
    EXPECT_EQ(SingleAntenna(0x01), 1);
    EXPECT_EQ(SingleAntenna(0x80), 8);
    EXPECT_EQ(SingleAntenna(0x03), 0);
    EXPECT_EQ(SingleAntenna(0x00), 0);
}

}  // namespace
}  // namespace velmora::reader

namespace velmora::reader {
namespace {

// A round over antennas 1 and 2 answers with a frame per antenna; the joined records each take
// their own frame's antenna, not the last frame's.
TEST(FrameAntennas, EachRecordTakesTheAntennaOfItsOwnFrame) {
    const Bytes first = testing::Response(0x00, 0x01, 0x03,
                                          testing::FromHex("0102"
                                                           "02AAAA50"
                                                           "02BBBB51"));
    const Bytes second = testing::Response(0x00, 0x01, 0x01,
                                           testing::FromHex("0201"
                                                            "02CCCC52"));
    const Bytes train = testing::Join({first, second});
    velmora_tag tags[3];
    RecordContext context;
    // With no frames in the context, all three tags first get antenna 2 from this mask. The
    // antenna 1 expected below can therefore only come from AssignFrameAntennas.
    context.antennaMask = 0x02;  // the frame byte the walk hands back: the last frame's
    const Bytes joined = testing::FromHex(
        "02AAAA50"
        "02BBBB51"
        "02CCCC52");
    ASSERT_EQ(ParseGen2Records(joined.data(), joined.size(), context, tags, 3), 3u);
    ASSERT_TRUE(AssignFrameAntennas(train.data(), train.size(), 0x01, tags, 3));
    EXPECT_EQ(tags[0].antenna, 1);
    EXPECT_EQ(tags[1].antenna, 1);
    EXPECT_EQ(tags[2].antenna, 2);
    EXPECT_EQ(tags[0].antenna_mask, 0x02);  // the round's, as the reader reported it
    // Frames that do not hold the records parsed leave the tags as they are.
    velmora_tag other[2];
    // Two records parsed against three in the frames: the call must refuse, and antenna 2 from the
    // mask stays, though the first frame says 1.
    ASSERT_EQ(ParseGen2Records(joined.data(), 8, context, other, 2), 2u);
    EXPECT_FALSE(AssignFrameAntennas(train.data(), train.size(), 0x01, other, 2));
    EXPECT_EQ(other[0].antenna, 2);
    Bytes spoiled = train;
    // The train begins with the first frame, so this index is that frame's last byte.
    spoiled[first.size() - 1] ^= 0xFF;  // the first frame's CRC
    EXPECT_FALSE(AssignFrameAntennas(spoiled.data(), spoiled.size(), 0x01, tags, 3));
}

}  // namespace
}  // namespace velmora::reader
