// Identification, addressing and the configuration commands: what one command sets, the
// matching read returns.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using test_support::DataOf;
using test_support::SimTest;

class ReaderConfig : public SimTest {};

TEST_F(ReaderConfig, IdentificationAnswerByteForByte) {
    const Bytes answer = Answer(0x21);
    // Len 0x11 is 17 and does not count itself, so the frame has 18 bytes: Len, address, command
    // and status, 12 bytes of Data, and two zeros that hold the place of the CRC.
    Bytes expected = {0x11, 0x00, 0x21, 0x00, 0x03, 0x01, 0x0F, 0x03, 0x31,
                      0x80, 0x1E, 0x0A, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00};
    link::AppendCrc(expected.data(), expected.size() - 2);
    EXPECT_EQ(answer, expected);
}

TEST_F(ReaderConfig, ScanTimeShowsAtDataSevenOfTheIdentification) {
    EXPECT_EQ(StatusOf(0x25, {0x1E}), 0x00);
    // Data 7 is 0x0A in the byte-for-byte answer above, so 0x1E here comes from the command. Data
    // 6 is 0x1E already, which is why the index matters.
    EXPECT_EQ(DataOf(Answer(0x21))[7], 0x1E);
}

TEST_F(ReaderConfig, AnswersItsOwnAddressAndBroadcastOnly) {
    // The request still goes to the old address 0x00.
    const Bytes set = Answer(0x24, {0x07}, 0x00);
    EXPECT_EQ(set[1], 0x07);  // answers from the new address already
    // Silence is expected here, so this calls Exchange; Answer would fail the test for want of a
    // frame.
    EXPECT_TRUE(Exchange(0x21, {}, 0x00).empty());
    EXPECT_EQ(Answer(0x21, {}, 0x07)[1], 0x07);
    EXPECT_EQ(Answer(0x21, {}, 0xFF)[1], 0x07);
    // 0xFF is the broadcast address and so cannot become a reader's own.
    EXPECT_EQ(StatusOf(0x24, {0xFF}), status::kParameterError);
}

TEST_F(ReaderConfig, SystemParameterRecordShowsPowerModesAndMask) {
    // Each setting gets its own command before the single read, so the record below has to gather
    // them all.
    EXPECT_EQ(StatusOf(0x2F, {0x14}), 0x00);
    EXPECT_EQ(StatusOf(0x35, {0x01}), 0x00);
    EXPECT_EQ(StatusOf(0x3C, {0x01, 0x09}), 0x00);
    EXPECT_EQ(StatusOf(0x3D, {0x05}), 0x00);
    EXPECT_EQ(StatusOf(0x3E, {0x01}), 0x00);
    EXPECT_EQ(StatusOf(0x37, {0x03}), 0x00);
    EXPECT_EQ(StatusOf(0x49, {0x04}), 0x00);
    EXPECT_EQ(StatusOf(0x48, {0x02}), 0x00);
    EXPECT_EQ(StatusOf(0x3B, {0x01, 0x00, 0x20, 0x0C, 0xE2, 0x00}), 0x00);
    const Bytes frame = Answer(0x36);
    // Len 50 means 51 bytes in all; less four of header and two of CRC that leaves 45 of Data: 6
    // settings, a 36-byte mask block and 3 more settings.
    ASSERT_EQ(frame[0], 50);
    const Bytes data = DataOf(frame);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 6), (Bytes{0x14, 0x01, 0x01, 0x09, 0x05, 0x01}));
    Bytes mask(36, 0);
    // The six bytes sent with 0x3B stand at the front of the block in the order sent, and the rest
    // of the 36 stays zero.
    mask[0] = 0x01, mask[2] = 0x20, mask[3] = 0x0C, mask[4] = 0xE2;
    EXPECT_EQ(Bytes(data.begin() + 6, data.begin() + 42), mask);
    EXPECT_EQ(Bytes(data.begin() + 42, data.end()), (Bytes{0x03, 0x04, 0x02}));
}

TEST(ReaderConfigShortRecord, SystemParameterRecordOfLen47) {
    // The option has to be set before the reader is built, so this test makes its own reader and
    // link instead of using the fixture's.
    ReaderOptions options;
    options.long_system_record = false;
    auto reader = std::make_shared<SimulatedReader>(options);
    InProcessLink link(reader);
    const auto frames =
        test_support::SplitFrames(InProcessLink::Joined(link.Exchange(BuildRequest(0x00, 0x36))));
    ASSERT_EQ(frames.size(), 1u);
    // Len 47 leaves 48 - 6 = 42 bytes of Data, three fewer than the long record.
    EXPECT_EQ(frames[0][0], 47);
}

// Pairs of a setting command and the read that shows it.
struct SetRead {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    std::uint8_t set_command;
    Bytes set_data;
    std::uint8_t read_command;
    Bytes read_data;
    Bytes expected;  // Data of the read's answer
};

class SetThenRead : public SimTest, public ::testing::WithParamInterface<SetRead> {};

TEST_P(SetThenRead, ReadReturnsWhatWasSet) {
    const SetRead& c = GetParam();
    EXPECT_EQ(StatusOf(c.set_command, c.set_data), 0x00);
    const Bytes frame = Answer(c.read_command, c.read_data);
    // DataOf cuts four bytes off the front and two off the end, so a shorter frame must stop the
    // test here.
    ASSERT_GE(frame.size(), 6u);
    EXPECT_EQ(frame[3], 0x00);
    EXPECT_EQ(DataOf(frame), c.expected);
}

// Some reads do not echo what was set. The serial number comes back without its two leading guard
// bytes. Power 0x19 is 25 and reads as 0xFA, 250, with the low byte first; power 10 reads as
// 0x01C2, 450. Command 0x61 returns the work time when sent without data and the AD value when
// sent with one byte. The clock row uses 29 February, which exists because year 24 is a leap year.
INSTANTIATE_TEST_SUITE_P(
    Commands, SetThenRead,
    ::testing::Values(
        SetRead{"RevDelay", 0x27, {0x33}, 0x31, {}, {0x33}},
        SetRead{"Gpio", 0x46, {0x05}, 0x47, {}, {0x05}},
        SetRead{"Clock", 0x41, {24, 2, 29, 23, 59, 58}, 0x42, {}, {24, 2, 29, 23, 59, 58}},
        SetRead{"SaveLength", 0x70, {0x08}, 0x71, {}, {0x08}},
        SetRead{"Dac", 0x29, {0x9A}, 0x2A, {}, {0x9A}},
        SetRead{"Qs", 0x81, {0x05, 0x06}, 0x82, {}, {0x05, 0x06}},
        SetRead{"SerialNumber",
                0x4B,
                {0x56, 0x4D, 0x02, 0x01, 0x00, 0x00},
                0x4C,
                {},
                {0x02, 0x01, 0x00, 0x00}},
        SetRead{
            "WorkTimeSharesCodes60And61", 0x60, {0x00, 0x05, 0x07}, 0x61, {}, {0x00, 0x05, 0x07}},
        SetRead{"CustomFunction", 0xA0, {0x42}, 0xA1, {}, {0x42}},
        SetRead{"RfPowerInPowerCheck", 0x2F, {0x19}, 0x67, {}, {0xFA, 0x00, 0x00, 0x00}},
        SetRead{"RfPowerInAdValue", 0x2F, {0x0A}, 0x61, {0x00}, {0xC2, 0x01}},
        SetRead{"RegionInIdentification",
                0x22,
                {0x4E, 0x00},
                0x2D,
                {},
                {0x03, 0x01, 0x1E, 0x80, 0x4E, 0x00, 0x00, 0x00, 0x01}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ReaderConfig, AdjustBlockCarriesTheCalibrationValues) {
    // Values 1 to 31 differ from each other and from zero, so a shifted or unfilled byte would
    // show.
    Bytes power_list(31);
    for (std::size_t i = 0; i < power_list.size(); ++i)
        power_list[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(StatusOf(0x2C, power_list), 0x00);
    EXPECT_EQ(StatusOf(0x6C, {0x34, 0x12}), 0x00);
    // Nine bytes go out, but only the last eight are looked for in the block, at 52 to 59; the
    // leading 0x02 is not among them.
    EXPECT_EQ(StatusOf(0x62, {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}), 0x00);
    const Bytes block = DataOf(Answer(0x65));
    ASSERT_EQ(block.size(), 148u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 31), power_list);
    EXPECT_EQ(block[32], 0x34);
    EXPECT_EQ(block[33], 0x12);
    EXPECT_EQ(Bytes(block.begin() + 52, block.begin() + 60),
              (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}));
}

TEST_F(ReaderConfig, RefusesWhatAReaderWouldRefuse) {
    EXPECT_EQ(StatusOf(0x2F, {31}), status::kParameterError);                  // RF power above 30
    // The highest comes first, as in the accepted pair 0x4E, 0x00 above; here the second byte is
    // the larger one.
    EXPECT_EQ(StatusOf(0x22, {0x05, 0x46}), status::kParameterError);          // lowest > highest
    EXPECT_EQ(StatusOf(0x41, {24, 4, 31, 0, 0, 0}), status::kParameterError);  // 31 April
    EXPECT_EQ(StatusOf(0x4B, {0x4D, 0x57, 1, 0, 0, 0}), status::kParameterError);  // guard
    EXPECT_EQ(StatusOf(0x28, {0x07}), status::kParameterError);
    EXPECT_EQ(StatusOf(0x99), status::kUnknownCommand);
    // A known command with the wrong amount of data gets its own status: 0x21 takes none, and 0x60
    // took three bytes above.
    EXPECT_EQ(StatusOf(0x21, {0x00}), status::kLengthError);
    EXPECT_EQ(StatusOf(0x60, {0x00}), status::kLengthError);
}

TEST_F(ReaderConfig, BaudChangeFollowsTheAnswer) {
    // The new baud index travels beside the answer's bytes in the Reply, and Joined would drop it,
    // so the link is called directly.
    const Reply reply = link_.Exchange(BuildRequest(0x00, 0x28, {0x06}));
    ASSERT_TRUE(reply.baud_index);
    EXPECT_EQ(*reply.baud_index, 0x06);
    // Data 10 was 0x05 in the default identification, so 0x06 shows the change was stored as well
    // as announced.
    EXPECT_EQ(DataOf(Answer(0x21))[10], 0x06);
}

TEST_F(ReaderConfig, SelfTestEnteredBy26AndLeftByTheBareByte) {
    EXPECT_EQ(StatusOf(0x26), 0x00);
    EXPECT_EQ(DataOf(Answer(0x2D))[6], 0x01);
    // The leaving byte is no framed request, so it bypasses BuildRequest. The answer is an
    // ordinary frame with 0xA5 in the command's place.
    const auto frames =
        test_support::SplitFrames(InProcessLink::Joined(link_.Exchange(Bytes{0xA5})));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][2], 0xA5);
    EXPECT_EQ(frames[0][3], 0x00);
    EXPECT_EQ(DataOf(Answer(0x2D))[6], 0x00);
}

TEST_F(ReaderConfig, AutoTableAnswersAfterTheCalibrationRun) {
    const Reply reply = link_.Exchange(BuildRequest(0x00, 0x63));
    ASSERT_EQ(reply.chunks.size(), 1u);
    // The calibration time is checked as the chunk's delay value, not by measuring elapsed time.
    EXPECT_EQ(reply.chunks[0].delay, Milliseconds(3000));
    EXPECT_EQ(reply.chunks[0].bytes[3], 0x00);
}

TEST_F(ReaderConfig, AtModeAnswerAndPassThrough) {
    const Bytes at = Answer(0x4D, {0x01});
    // Six bytes are a frame with no Data: Len, address, command, status and CRC.
    EXPECT_EQ(at.size(), 6u);
    EXPECT_EQ(at[0], 0x05);
    EXPECT_EQ(State([](ReaderState& s) { return s.settings.at_mode; }), true);
    const Bytes passed = Answer(0x4E, {0x01, 0xAA, 0xBB, 0xCC});
    EXPECT_EQ(passed[3], 0x00);
    // The first data byte, 0x01, is not passed on; only the three after it come back.
    EXPECT_EQ(DataOf(passed), (Bytes{0xAA, 0xBB, 0xCC}));
}

}  // namespace
}  // namespace velmora::sim
