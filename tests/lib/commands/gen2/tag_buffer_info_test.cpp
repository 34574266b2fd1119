// The reader's tag-information buffer: its records (GetTagBufferInfo) and clearing it.
#include <velmora.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/commands/gen2/samples.h"
#include "tests/support/frames.h"
#include "tests/support/link_fixture.h"
#include "tests/support/scripted_platform.h"

namespace velmora::testing::gen2 {
namespace {

// Tests reading the reader's tag buffer and clearing it, over a scripted serial port and once over
// TCP. The helpers build records, wrap them in frames and damage them; the tables pair such
// answers with the expected result and the bytes the caller should receive. Reading walks a series
// of frames up to a closing one, while clearing expects a single reply. Neither call writes the
// reply's address back.
Bytes Sequence(std::size_t count, std::uint8_t first = 0) {
    return Counting(first, count);
}

// GetTagBufferInfo: each data frame carries one record of 12 + L bytes (L its byte 11);
// the answer ends with a Status 0 frame.
Bytes Record(std::uint8_t tag, std::uint8_t trailing) {
    // Record(0x10, 2) gives 0x10 to 0x1A, then the length 0x02, then 0x90 and 0x91: 14 bytes. The
    // offset 0x80 keeps the trailing bytes distinct from the leading ones, so a misplaced copy
    // shows.
    Bytes record = Sequence(11, tag);
    record.push_back(trailing);
    const Bytes rest = Sequence(trailing, static_cast<std::uint8_t>(tag + 0x80));
    record.insert(record.end(), rest.begin(), rest.end());
    return record;
}

// Status 0x01 marks a frame with more to follow, so an answer built from these alone would not end
// the receive.
Bytes DataFrame(const Bytes& record) {
    return Response(0x00, 0x43, 0x01, record);
}

// Six bytes: Len, Adr, Cmd, Status and two of CRC. Keeping four therefore cuts right after Status.
const Bytes kClosing = Response(0x00, 0x43, 0x00);

struct TagBufferCase {
    const char* name;
    Bytes answer;
    int result;
    Bytes records;
};

class TagBufferInfoTest : public ScriptedSerialTest,
                          public ::testing::WithParamInterface<TagBufferCase> {};

TEST_P(TagBufferInfoTest, RecordsBackToBack) {
    const TagBufferCase& c = GetParam();
    reader.AnswerNextWrite(c.answer);
    unsigned char address = 0x09;
    std::vector<unsigned char> buffer(6000, 0xEE);
    // A count of -1 cannot come from a successful read, so it shows whether a failure left the
    // output alone.
    int count = -1;
    EXPECT_EQ(GetTagBufferInfo(&address, buffer.data(), &count, kPort), c.result);
    EXPECT_EQ(Sent(), Request(0x09, 0x43));
    EXPECT_EQ(address, 0x09);  // not written back
    if (c.result == 0) {
        // The count is in bytes, not records: two records of 24 bytes give 48. It must be
        // asserted, because the next line uses it as an offset into the buffer.
        ASSERT_EQ(count, static_cast<int>(c.records.size()));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + count), c.records);
    } else {
        EXPECT_EQ(count, -1);
    }
}

Bytes Truncated(Bytes frame, std::size_t keep) {
    frame.resize(keep);
    return frame;
}

// An intact data frame too small for the record its byte 11 announces.
Bytes ShortFramedRecord() {
    // The record needs 12 + 12 = 24 bytes, but 16 are framed. The CRC is computed over the
    // shortened data, so the length check alone can reject it.
    const Bytes record = Record(0x40, 12);
    return DataFrame(Bytes(record.begin(), record.begin() + 16));
}

// A bad record ends the walk without an error: records before it are kept, and the intact 0x30
// record after it is not reached. The frame cut to 21 bytes lacks just its last CRC byte, as 16
// record bytes plus 6 make 22. Five bytes in total are too few for any frame and give 0x30.
INSTANTIATE_TEST_SUITE_P(
    Answers, TagBufferInfoTest,
    ::testing::Values(
        TagBufferCase{"OnlyTheClosingFrame", kClosing, 0, {}},
        TagBufferCase{"TwoRecords",
                      Join({DataFrame(Record(0x10, 12)), DataFrame(Record(0x20, 12)), kClosing}), 0,
                      Join({Record(0x10, 12), Record(0x20, 12)})},
        TagBufferCase{"RecordsOfDifferentLengths",
                      Join({DataFrame(Record(0x10, 0)), DataFrame(Record(0x20, 30)), kClosing}), 0,
                      Join({Record(0x10, 0), Record(0x20, 30)})},
        // The receive ends once the closing Status byte is in: its CRC may still be missing.
        TagBufferCase{"ClosingFrameWithoutItsCrc",
                      Join({DataFrame(Record(0x10, 4)), Truncated(kClosing, 4)}), 0,
                      Record(0x10, 4)},
        TagBufferCase{"FiveBytes", Truncated(kClosing, 5), 0x30, {}},
        TagBufferCase{"RecordLongerThanItsFrameEndsTheWalk",
                      Join({DataFrame(Record(0x10, 2)), ShortFramedRecord(),
                            DataFrame(Record(0x30, 2)), kClosing}),
                      0, Record(0x10, 2)},
        // A front frame whose Status 0 completed the receive but which did not arrive
        // whole: its CRC cannot be checked, so its record is not used.
        TagBufferCase{"FrameThatDidNotArriveWhole",
                      Truncated(Response(0x00, 0x43, 0x00, Record(0x10, 4)), 21),
                      0,
                      {}},
        TagBufferCase{"NoAnswer", {}, 0x30, {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ScriptedSerialTest, GetTagBufferInfoWorksOverTcpToo) {
    ScriptedPeer& peer = platform.AddTcpPeer("10.1.1.1", 6000);
    ASSERT_EQ(OpenNet(6000, "10.1.1.1"), 0);
    // Data frame and closing frame arrive as separate chunks, so the receive has to go on after
    // the first one.
    peer.AnswerNextWriteInChunks({DataFrame(Record(0x10, 12)), kClosing}, {10, 10});
    unsigned char address = 0x00;
    std::vector<unsigned char> buffer(6000);
    int count = 0;
    // The TCP port number given to OpenNet serves as the port argument here.
    EXPECT_EQ(GetTagBufferInfo(&address, buffer.data(), &count, 6000), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + count), Record(0x10, 12));
}

struct ClearCase {
    const char* name;
    Bytes answer;
    int result;
};

class ClearTagBufferTest : public ScriptedSerialTest,
                           public ::testing::WithParamInterface<ClearCase> {};

// The replies carry address 0x07 although 0x03 was asked; this is accepted, and the caller's
// address stays 0x03.
TEST_P(ClearTagBufferTest, StatusAndChecks) {
    reader.AnswerNextWrite(GetParam().answer);
    unsigned char address = 0x03;
    EXPECT_EQ(ClearTagBuffer(&address, kPort), GetParam().result);
    EXPECT_EQ(Sent(), Request(0x03, 0x44));
    EXPECT_EQ(address, 0x03);
}

// Inverting all bits of the last byte changes it whatever its value, so the CRC can never match by
// chance.
Bytes BadCrc(Bytes frame) {
    frame.back() ^= 0xFF;
    return frame;
}

INSTANTIATE_TEST_SUITE_P(Answers, ClearTagBufferTest,
                         ::testing::Values(ClearCase{"Done", Response(0x07, 0x44, 0x00), 0},
                                           ClearCase{"Status", Response(0x07, 0x44, 0x05), 0x05},
                                           ClearCase{"OtherCommand", Response(0x07, 0x43, 0), 0xEE},
                                           ClearCase{"Crc", BadCrc(Response(0x07, 0x44, 0)), 0x31},
                                           ClearCase{"Silent", {}, 0x30}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ScriptedSerialTest, TagBufferCommandsRefuseNullPointers) {
    unsigned char address = 0;
    unsigned char buffer[16];
    int count = 0;
    EXPECT_EQ(GetTagBufferInfo(nullptr, buffer, &count, kPort), 0xFF);
    EXPECT_EQ(GetTagBufferInfo(&address, nullptr, &count, kPort), 0xFF);
    EXPECT_EQ(GetTagBufferInfo(&address, buffer, nullptr, kPort), 0xFF);
    EXPECT_EQ(ClearTagBuffer(nullptr, kPort), 0xFF);
    // The null checks come before any sending, so a refused call leaves the reader undisturbed.
    EXPECT_TRUE(reader.writes().empty());
}

}  // namespace
}  // namespace velmora::testing::gen2
