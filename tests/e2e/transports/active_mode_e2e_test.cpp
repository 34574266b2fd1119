// Active mode end to end: the simulated reader inventories on its own and sends a frame per
// tag and round; the library hands the bytes over raw (ReadActiveModeData) on a pty and on
// TCP. The tag-information buffer those rounds fill is read (GetTagBufferInfo) and emptied
// (ClearTagBuffer) over every transport.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "codecs/frame/crc.h"
#include "sim/reader_settings.h"
#include "tests/e2e/transports/e2e_net.h"

namespace velmora::testing::e2e {
namespace {

using std::chrono::milliseconds;

// One tag-information record: kind, antenna, clock (6), RSSI, read count (2, high first),
// L, ID.
struct TagRecord {
    std::uint8_t kind = 0;
    std::uint8_t antenna = 0;
    std::uint16_t readCount = 0;
    Bytes id;
};

TagRecord DecodeRecord(const std::uint8_t* record) {
    TagRecord out;
    out.kind = record[0];
    out.antenna = record[1];
    out.readCount = static_cast<std::uint16_t>(record[9] << 8 | record[10]);
    out.id.assign(record + 12, record + 12 + record[11]);
    return out;
}

// The records of an active-mode byte stream, checking every frame on the way.
std::vector<TagRecord> DecodeActiveFrames(const Bytes& stream, unsigned char address) {
    std::vector<TagRecord> records;
    for (const Bytes& frame : CutFrames(stream)) {
        EXPECT_TRUE(link::FrameCrcIntact(frame.data(), frame.size()));
        EXPECT_EQ(frame[1], address);
        EXPECT_EQ(frame[2], 0xEE);
        EXPECT_EQ(frame[3], 0x00);
        EXPECT_GE(frame.size(), 18u);
        if (frame.size() < 18) continue;
        EXPECT_EQ(frame.size(), 18u + frame[15]);  // Len, Adr, reCmd, Status, record, CRC
        records.push_back(DecodeRecord(frame.data() + 4));
    }
    return records;
}

class ActiveModeData : public ::testing::TestWithParam<SimLinkTransport> {
  protected:
    void SetUp() override {
        ASSERT_EQ(link_.Open(), 0);
        address_ = link_.address();
    }

    void StartActiveMode() {
        ASSERT_EQ(SetInventoryInterval(&address_, 1, link_.handle()), 0);  // every 100 ms
        ASSERT_EQ(SetWorkMode(&address_, 1, link_.handle()), 0);
    }
    // Back to answer mode; rounds already under way still arrive and are left on the line
    // (the next command's send drops them).
    void StopActiveMode() {
        link_.reader().WithState(
            [](sim::ReaderState& s) { s.settings.work_mode = sim::work_mode::kAnswer; });
        std::this_thread::sleep_for(milliseconds(150));
    }
    // Polls ReadActiveModeData for `duration`.
    Bytes Collect(milliseconds duration) {
        Bytes stream;
        const auto start = std::chrono::steady_clock::now();
        while (MsSince(start) < duration.count()) {
            int count = -1;
            const int result = ReadActiveModeData(buffer_, &count, link_.handle());
            if (result == 0) {
                EXPECT_GT(count, 0);
                stream.insert(stream.end(), buffer_, buffer_ + count);
            } else {
                EXPECT_EQ(result, GetParam() == SimLinkTransport::kPty ? 0x0E : 0x30);
                std::this_thread::sleep_for(milliseconds(20));
            }
        }
        return stream;
    }

    SimLink link_{GetParam()};
    unsigned char address_ = 0;
    unsigned char buffer_[8000] = {};
};

TEST_P(ActiveModeData, CollectsTheFramesTheReaderSendsOnItsOwn) {
    // Nothing is sent before active mode starts.
    int count = -1;
    if (GetParam() == SimLinkTransport::kPty) {
        EXPECT_EQ(ReadActiveModeData(buffer_, &count, link_.handle()), 0x0E);
        EXPECT_EQ(count, 0);
    }
    StartActiveMode();
    const Bytes stream = Collect(milliseconds(750));
    const auto records = DecodeActiveFrames(stream, address_);
    const auto expected = AnsweringEpcs(link_.reader(), 0x01);  // the reader's antenna mask
    std::map<Bytes, std::vector<std::uint16_t>> counts;
    for (const TagRecord& record : records) {
        EXPECT_EQ(record.kind, 1);
        EXPECT_EQ(record.antenna, 1);
        EXPECT_EQ(expected.count(record.id), 1u);
        counts[record.id].push_back(record.readCount);
    }
    EXPECT_EQ(counts.size(), expected.size());
    for (const auto& [id, seen] : counts) {
        ASSERT_GE(seen.size(), 3u);
        // One sighting per round, none lost: the read count goes up by one each time.
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], seen[0] + i);
    }
    StopActiveMode();

    // The rounds kept their records in the tag-information buffer.
    static unsigned char info[6000];
    ASSERT_EQ(GetTagBufferInfo(&address_, info, &count, link_.handle()), 0);
    std::map<Bytes, std::uint16_t> buffered;
    for (int at = 0; at < count; at += 12 + info[at + 11]) {
        const TagRecord record = DecodeRecord(info + at);
        buffered[record.id] = record.readCount;
    }
    ASSERT_EQ(buffered.size(), expected.size());
    for (const auto& [id, seen] : counts)
        EXPECT_GE(buffered[id], seen.back());
    EXPECT_EQ(ClearTagBuffer(&address_, link_.handle()), 0);
    ASSERT_EQ(GetTagBufferInfo(&address_, info, &count, link_.handle()), 0);
    EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, ActiveModeData,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp),
                         [](const auto& param) { return NameOf(param.param); });

TEST(ActiveModeSerial, AtMostAThousandBytesPerCallAndTheRestLeftForTheNext) {
    SimLink link(SimLinkTransport::kPty);
    ASSERT_EQ(link.Open(), 0);
    unsigned char address = link.address();
    ASSERT_EQ(SetInventoryInterval(&address, 1, link.handle()), 0);
    ASSERT_EQ(SetWorkMode(&address, 1, link.handle()), 0);
    // Four or more rounds of about 570 bytes each pile up.
    std::this_thread::sleep_for(milliseconds(450));
    static unsigned char buffer[1000 + 64];
    int count = 0;
    Bytes stream;
    ASSERT_EQ(ReadActiveModeData(buffer, &count, link.handle()), 0);
    EXPECT_EQ(count, 1000);
    stream.insert(stream.end(), buffer, buffer + count);
    ASSERT_EQ(ReadActiveModeData(buffer, &count, link.handle()), 0);
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 1000);
    stream.insert(stream.end(), buffer, buffer + count);
    // The two calls join without a gap: every frame of the stream is intact.
    std::size_t used = 0;
    const auto frames = CutFrames(stream, &used);
    EXPECT_GT(frames.size(), 2000u / 34u);
    for (const Bytes& frame : frames) {
        EXPECT_TRUE(link::FrameCrcIntact(frame.data(), frame.size()));
        EXPECT_EQ(frame[2], 0xEE);
    }
    link.reader().WithState(
        [](sim::ReaderState& s) { s.settings.work_mode = sim::work_mode::kAnswer; });
}

// The buffer read over every transport, against records put there directly.
class TagBufferInfoOverEveryTransport : public ::testing::TestWithParam<SimLinkTransport> {};

TEST_P(TagBufferInfoOverEveryTransport, RecordsBackToBackThenCleared) {
    SimLink link(GetParam());
    ASSERT_EQ(link.Open(), 0);
    const Bytes expected = link.reader().WithState([](sim::ReaderState& s) {
        const std::array<std::uint8_t, 6> when = {26, 12, 22, 16, 30, 5};
        for (const sim::Gen2Tag& tag : s.field.gen2)
            s.tag_info.Record(1, tag.Epc(), 1, tag.rssi, when);
        const Bytes uid(s.field.iso6b[0].uid.begin(), s.field.iso6b[0].uid.end());
        s.tag_info.Record(2, uid, 2, 99, when);
        s.tag_info.Record(2, uid, 2, 98, when);  // seen twice
        Bytes all;
        for (const sim::TagInfoRecord& record : s.tag_info.records()) {
            const Bytes one = record.Encode();
            all.insert(all.end(), one.begin(), one.end());
        }
        return all;
    });
    unsigned char address = link.address();
    static unsigned char info[6000];
    int count = 0;
    ASSERT_EQ(GetTagBufferInfo(&address, info, &count, link.handle()), 0);
    EXPECT_EQ(Bytes(info, info + count), expected);
    EXPECT_EQ(ClearTagBuffer(&address, link.handle()), 0);
    EXPECT_TRUE(
        link.reader().WithState([](sim::ReaderState& s) { return s.tag_info.records().empty(); }));
    ASSERT_EQ(GetTagBufferInfo(&address, info, &count, link.handle()), 0);
    EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, TagBufferInfoOverEveryTransport,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp,
                                           SimLinkTransport::kUsb),
                         [](const auto& param) { return NameOf(param.param); });

}  // namespace
}  // namespace velmora::testing::e2e
