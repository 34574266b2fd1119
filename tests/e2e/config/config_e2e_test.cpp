// The configuration and region commands end to end: the library over a pseudo-terminal and
// over loopback TCP to the simulated reader, every value set read back from the reader.
#include <velmora.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "tests/support/sim/sim_reader_test.h"

namespace velmora::testing {
namespace {

using Bytes = std::vector<unsigned char>;

// Adds readers for the two commands that report settings, so a test can set a value through the
// library and see it come back over the same link. The tests use Identify or ReadSystemParameter
// where a command reports the value, and look into the simulator with State or Settings where none
// does.
class ConfigEndToEnd : public SimReaderTest {
  protected:
    // The twelve Data bytes of the identification answer.
    std::array<unsigned char, 12> Identify() {
        // Starts as zeros, and the address is a local copy, so a failed call is recorded by the
        // EXPECT and returns zeros without disturbing address_.
        std::array<unsigned char, 12> data{};
        unsigned char address = address_;
        unsigned short version = 0;
        EXPECT_EQ(GetReaderInformation(&address, &version, &data[2], &data[3], &data[4], &data[5],
                                       &data[6], &data[7], &data[8], &data[9], &data[10], &data[11],
                                       handle_),
                  0);
        // The library hands out the first two bytes as one number, low byte first: version 0x0103
        // goes back to 0x03, 0x01. The other ten bytes are filled in place, so an index here
        // equals the position in the Data.
        data[0] = static_cast<unsigned char>(version & 0xFF);
        data[1] = static_cast<unsigned char>(version >> 8);
        return data;
    }

    // Members stand in the order of the answer. The 0xAA in tail marks bytes the library has not
    // written, which ShortSystemRecord relies on.
    struct SystemRecord {
        unsigned char fields[6] = {};
        unsigned char maskBank = 0;
        unsigned short maskAddress = 0;
        unsigned char maskBits = 0;
        unsigned char mask[32] = {};
        unsigned char tail[3] = {0xAA, 0xAA, 0xAA};
    };
    // Returns the library's result unchecked, so callers assert on it before they look at the
    // record. A reused record keeps its old contents wherever the call writes nothing.
    int ReadSystemParameter(SystemRecord* r) {
        unsigned char address = address_;
        return GetSystemParameter(&address, &r->fields[0], &r->fields[1], &r->fields[2],
                                  &r->fields[3], &r->fields[4], &r->fields[5], &r->maskBank,
                                  &r->maskAddress, &r->maskBits, r->mask, &r->tail[0], &r->tail[1],
                                  &r->tail[2], handle_);
    }

    // Compared before and after a call, this shows whether a request got as far as the reader.
    std::uint64_t Answered() {
        return State([](sim::ReaderState& s) { return s.requests_answered; });
    }
};

TEST_P(ConfigEndToEnd, RfPowerAndScanTimeShowInTheIdentification) {
    unsigned char address = 0xFF;  // any reader; the answer's address comes back
    EXPECT_EQ(SetRfPower(&address, 17, handle_), 0);
    EXPECT_EQ(address, address_);
    address = 0xFF;
    EXPECT_EQ(SetInventoryScanTime(&address, 25, handle_), 0);
    EXPECT_EQ(address, address_);
    const auto id = Identify();
    EXPECT_EQ(id[6], 17);
    EXPECT_EQ(id[7], 25);

    // A power the reader refuses: its Status, and the address is not written back.
    address = 0xFF;
    EXPECT_EQ(SetRfPower(&address, 31, handle_), 0xFF);
    EXPECT_EQ(address, 0xFF);
    // The earlier 17 is still there, so the refused 31 changed nothing.
    EXPECT_EQ(Identify()[6], 17);
}

TEST_P(ConfigEndToEnd, RegionAndChannelRange) {
    EXPECT_EQ(SetRegionAndChannel(&address_, 1, 2, 5, handle_), 0);
    auto id = Identify();
    // The region is split over the top two bits of both bytes, and the low six bits hold a
    // channel. Region 1 with channels 2 to 5 gives 00|000101 = 0x05 for the upper channel and
    // 01|000010 = 0x42 for the lower one.
    EXPECT_EQ(id[4], 0x05);
    EXPECT_EQ(id[5], 0x42);

    // Past the region's channels: refused, the region stays; the address still comes back.
    unsigned char address = 0xFF;
    // Channel 15 is one past the upper channel 14 that region 4 gets by default in the next test
    // (0x4E is 01|001110).
    EXPECT_EQ(SetRegionAndChannel(&address, 4, 0, 15, handle_), 0xFF);
    EXPECT_EQ(address, address_);
    id = Identify();
    EXPECT_EQ(id[4], 0x05);
    EXPECT_EQ(id[5], 0x42);
}

TEST_P(ConfigEndToEnd, EveryRegionWithItsDefaultChannels) {
    struct Case {
        int region;
        unsigned char byte0, byte1;
    };
    // The bytes follow the split described above: region 4 is 0100, so 01 goes on top of 0x4E and
    // 00 on top of 0x00. Case 5 comes back with region bits 0010 and channels 26 to 44, so the
    // number passed in is not always the one in the bytes.
    for (const Case& c : {Case{1, 0x13, 0x40}, Case{2, 0x31, 0x80}, Case{3, 0x1F, 0xC0},
                          Case{4, 0x4E, 0x00}, Case{5, 0x2C, 0x9A}}) {
        // Names the region in a failure message, since all cases share the same expectations.
        SCOPED_TRACE(c.region);
        EXPECT_EQ(SetRegionWithDefaultChannel(&address_, c.region, handle_), 0);
        const auto id = Identify();
        EXPECT_EQ(id[4], c.byte0);
        EXPECT_EQ(id[5], c.byte1);
    }
    // A region without a channel list: refused before anything is sent.
    const auto before = Answered();
    // The reader also answers 0xFF to a refused value, so the result alone does not show who
    // refused. The unchanged counter does.
    EXPECT_EQ(SetRegionWithDefaultChannel(&address_, 6, handle_), 0xFF);
    EXPECT_EQ(Answered(), before);
}

TEST_P(ConfigEndToEnd, NewAddressIsTheOnlyOneAnswered) {
    // The test later uses 0x00 as the abandoned address, so the reader must start there.
    ASSERT_EQ(address_, 0x00);
    unsigned char address = address_;
    ASSERT_EQ(SetAddress(&address, 0x07, handle_), 0);
    EXPECT_EQ(address, 0x07);  // the answer already came from the new address

    unsigned char delay = 0;
    unsigned char old = 0x00;
    // Nobody answers to the old address any more, so the library reports a communication error
    // instead of a Status. GetRevDelay serves only as a probe here, and the delay itself is not
    // checked.
    EXPECT_EQ(GetRevDelay(&old, &delay, handle_), VELMORA_ERR_COMM);
    EXPECT_EQ(GetRevDelay(&address, &delay, handle_), 0);
    unsigned char any = 0xFF;
    // Broadcast still reaches the reader after the change.
    EXPECT_EQ(GetRevDelay(&any, &delay, handle_), 0);

    // The broadcast address cannot become the reader's own.
    EXPECT_EQ(SetAddress(&address, 0xFF, handle_), 0xFF);
    EXPECT_EQ(address, 0x07);
    EXPECT_EQ(Settings().address, 0x07);
}

TEST_P(ConfigEndToEnd, MaskAndAutoRunningSettingsInTheLongSystemRecord) {
    // The start bit is passed high byte first: 0x0020 is bit 32. Twelve mask bits take two bytes,
    // 0xAB and the upper half of 0xC0.
    unsigned char start[2] = {0x00, 0x20};
    unsigned char mask[2] = {0xAB, 0xC0};
    ASSERT_EQ(SetMask(&address_, 1, start, 12, mask, handle_), 0);
    ASSERT_EQ(SetRfPower(&address_, 21, handle_), 0);
    ASSERT_EQ(SetWorkMode(&address_, 2, handle_), 0);  // trigger mode, trigger input low
    ASSERT_EQ(SetResponsePamametersofAuto_runningMode(&address_, 1, 5, handle_), 0);
    ASSERT_EQ(SetInventoryInterval(&address_, 7, handle_), 0);
    ASSERT_EQ(SelectTagType(&address_, 1, handle_), 0);
    ASSERT_EQ(SetEASSensitivity(&address_, 3, handle_), 0);
    ASSERT_EQ(SetTriggerTime(&address_, 9, handle_), 0);
    ASSERT_EQ(SetNotificationPulseOutput(&address_, 2, handle_), 0);

    SystemRecord r;
    ASSERT_EQ(ReadSystemParameter(&r), 0);
    // Power 21, work mode 2, the auto-running pair 1 and 5, interval 7 and tag type 1, in the
    // order of the record and not of the calls.
    EXPECT_EQ(Bytes(r.fields, r.fields + 6), (Bytes{21, 2, 1, 5, 7, 1}));
    EXPECT_EQ(r.maskBank, 1);
    // Looks at the bytes in memory because the number depends on the host: on a little-endian
    // machine maskAddress reads as 0x2000.
    const auto* start_bytes = reinterpret_cast<const unsigned char*>(&r.maskAddress);
    EXPECT_EQ(start_bytes[0], 0x00);  // Data 7 and 8, in frame order
    EXPECT_EQ(start_bytes[1], 0x20);
    EXPECT_EQ(r.maskBits, 12);
    Bytes expected_mask(32, 0);
    expected_mask[0] = 0xAB;
    expected_mask[1] = 0xC0;
    EXPECT_EQ(Bytes(r.mask, r.mask + 32), expected_mask);
    EXPECT_EQ(Bytes(r.tail, r.tail + 3), (Bytes{3, 9, 2}));

    // The longest mask: 255 bits in 32 bytes.
    unsigned char full[32];
    // 255 bits need 31 full bytes and 7 bits of the last. The lowest bit of 0x5A is 0, so the
    // unused bit is 0 on both sides of the comparison.
    std::fill(std::begin(full), std::end(full), 0x5A);
    ASSERT_EQ(SetMask(&address_, 3, start, 255, full, handle_), 0);
    ASSERT_EQ(ReadSystemParameter(&r), 0);
    EXPECT_EQ(r.maskBank, 3);
    EXPECT_EQ(r.maskBits, 255);
    EXPECT_EQ(Bytes(r.mask, r.mask + 32), Bytes(full, full + 32));

    // A mask of 0 bits clears it; the mask pointer is not read.
    ASSERT_EQ(SetMask(&address_, 1, start, 0, nullptr, handle_), 0);
    ASSERT_EQ(ReadSystemParameter(&r), 0);
    EXPECT_EQ(r.maskBits, 0);
    // The record still held 0x5A from the read before, so the zeros must have been written by this
    // call.
    EXPECT_EQ(Bytes(r.mask, r.mask + 32), Bytes(32, 0));
}

TEST_P(ConfigEndToEnd, ShortSystemRecord) {
    State([](sim::ReaderState& s) { s.options.long_system_record = false; });
    // Sets a value other than 0, so that the 0 read back below cannot be the reader's sensitivity.
    ASSERT_EQ(SetEASSensitivity(&address_, 3, handle_), 0);
    SystemRecord r;
    ASSERT_EQ(ReadSystemParameter(&r), 0);
    EXPECT_EQ(r.fields[0], 30);
    // With the short record the library sets the first tail value to 0 and leaves the other two
    // alone, as their 0xAA shows.
    EXPECT_EQ(Bytes(r.tail, r.tail + 3), (Bytes{0, 0xAA, 0xAA}));
}

TEST_P(ConfigEndToEnd, ClockRunsOnFromTheTimeSet) {
    // Year within the century, month, day, hour, minute, second.
    unsigned char set[6] = {26, 12, 22, 10, 20, 30};
    ASSERT_EQ(SetReal_timeClock(&address_, set, handle_), 0);
    unsigned char now[6] = {};
    ASSERT_EQ(GetTime(&address_, now, handle_), 0);
    // Second 30 leaves room for the two seconds allowed below without a carry into the minute, so
    // the first five bytes can be compared exactly.
    EXPECT_EQ(Bytes(now, now + 5), Bytes(set, set + 5));
    EXPECT_GE(now[5], 30);
    EXPECT_LE(now[5], 32);

    unsigned char impossible[6] = {23, 2, 29, 0, 0, 0};  // 2023 has no 29 February
    EXPECT_EQ(SetReal_timeClock(&address_, impossible, handle_), 0xFF);
    ASSERT_EQ(GetTime(&address_, now, handle_), 0);
    EXPECT_EQ(now[0], 26);
}

TEST_P(ConfigEndToEnd, GpioOutputsAndInputs) {
    State([](sim::ReaderState& s) { s.settings.gpio_inputs = 0x03; });
    ASSERT_EQ(SetGPIO(&address_, 0x05, handle_), 0);
    unsigned char status = 0;
    ASSERT_EQ(GetGPIOStatus(&address_, &status, handle_), 0);
    // Inputs come back in the upper half and outputs in the lower: 0x03 << 4 | 0x05 = 0x35.
    EXPECT_EQ(status, 0x35);
}

TEST_P(ConfigEndToEnd, SettingsWithoutAReadCommandReachTheReader) {
    EXPECT_EQ(SetBeepNotification(&address_, 0, handle_), 0);
    EXPECT_EQ(SetRelay(&address_, 0x02, handle_), 0);
    EXPECT_EQ(BuzzerAndLEDControl(&address_, 1, 2, 3, handle_), 0);
    EXPECT_EQ(SetAntennaMultiplexing(&address_, 0x03, handle_), 0);
    EXPECT_EQ(SetAntennaMultiplexing(&address_, 0x00, handle_), 0xFF);  // one must stay on
    unsigned char address = 0xFF;
    EXPECT_EQ(SetTIDParameter(&address, 2, 4, handle_), 0);
    EXPECT_EQ(address, address_);
    EXPECT_EQ(SetWorkMode(&address_, 3, handle_), 0xFF);

    // Taken after all the calls, so it also shows that the two refused ones left the antenna mask
    // at 0x03 and the work mode at 0.
    const sim::ReaderSettings s = Settings();
    EXPECT_EQ(s.beep, 0);
    EXPECT_EQ(s.relay, 0x02);
    EXPECT_EQ(s.buzzer_led, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(s.antenna_mask, 0x03);
    EXPECT_EQ(s.tid_address, 2);
    EXPECT_EQ(s.tid_length, 4);
    EXPECT_EQ(s.work_mode, 0);
    EXPECT_EQ(Identify()[9], 0);  // beep
}

TEST_P(ConfigEndToEnd, DelayRoundTrip) {
    ASSERT_EQ(SetRevDelay(&address_, 9, handle_), 0);
    unsigned char delay = 0;
    ASSERT_EQ(GetRevDelay(&address_, &delay, handle_), 0);
    EXPECT_EQ(delay, 9);
}

// Runs each test above twice, once per transport.
INSTANTIATE_TEST_SUITE_P(Transports, ConfigEndToEnd,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp),
                         TransportName);

}  // namespace
}  // namespace velmora::testing
