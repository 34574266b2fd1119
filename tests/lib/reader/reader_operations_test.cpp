// The reader API's operations beyond inventory and memory access, against the in-process
// simulated reader: settings, the tag buffer, ISO 18000-6B, privacy and EAS, active mode,
// the raw exchanges and the trace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <velmora/reader.h>

namespace {

// Runs the C reader API through a real handle and checks results by reading them back, usually
// setting a value with one call and fetching it with another. The fixture opens a "sim:" reader
// before each of its tests and closes it afterwards, so the bodies share only that handle. Steps
// inside a body depend on order: later checks rely on what earlier calls left in the reader or on
// a tag. The trace tests pass a vector through the callback's user pointer and examine the
// collected frames. Tests that need another URI, or a trace from the open onwards, open and close
// their own reader.
class Operations : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, yet TearDown still runs.
    void SetUp() override {
        velmora_error_detail detail{};
        ASSERT_EQ(velmora_open("sim:", &reader_, &detail), VELMORA_SUCCESS) << detail.message;
    }
    void TearDown() override { velmora_close(reader_); }
    // Must run on the thread whose call failed and before its next call on the reader, since it
    // asks for the last error. Streamed after an assertion, it is evaluated only when that
    // assertion fails.
    std::string Message() {
        velmora_error_detail detail{};
        velmora_last_error(reader_, &detail);
        return detail.message;
    }
    velmora_reader* reader_ = nullptr;
};

// The four settings are read back together, so a setter that disturbed another's value would show
// up as well as one that did nothing.
TEST_F(Operations, SettingsGoToTheReaderAndComeBack) {
    ASSERT_EQ(velmora_set_power(reader_, 17), VELMORA_SUCCESS);
    ASSERT_EQ(velmora_set_region(reader_, 4, 2, 9), VELMORA_SUCCESS) << Message();
    ASSERT_EQ(velmora_set_scan_time(reader_, 500), VELMORA_SUCCESS);
    ASSERT_EQ(velmora_set_antennas(reader_, 0x03), VELMORA_SUCCESS);
    velmora_reader_info info{};
    ASSERT_EQ(velmora_get_info(reader_, &info), VELMORA_SUCCESS);
    EXPECT_EQ(info.power_dbm, 17);
    EXPECT_EQ(info.region, 4);
    EXPECT_EQ(info.lowest_channel, 2);
    EXPECT_EQ(info.highest_channel, 9);
    EXPECT_EQ(info.scan_time_ms, 500);
    EXPECT_EQ(info.antenna_mask, 0x03);

    // The power of 17 expected again further down also shows that this refused value changed
    // nothing.
    EXPECT_EQ(velmora_set_power(reader_, 31), VELMORA_ERROR_PARAMETER);
    // Channels count from 0, so with 15 of them the highest valid index is 14 and 15 is just past
    // the end.
    EXPECT_EQ(velmora_set_region(reader_, 4, 2, 15), VELMORA_ERROR_PARAMETER);  // 15 channels

    ASSERT_EQ(velmora_set_work_mode(reader_, VELMORA_MODE_ANSWER), VELMORA_SUCCESS);
    ASSERT_EQ(velmora_set_inventory_interval(reader_, 300), VELMORA_SUCCESS);
    velmora_system_parameters parameters{};
    ASSERT_EQ(velmora_get_system_parameters(reader_, &parameters), VELMORA_SUCCESS);
    EXPECT_EQ(parameters.power_dbm, 17);
    EXPECT_EQ(parameters.inventory_interval_ms, 300);
    EXPECT_GE(parameters.eas_sensitivity, 0);  // the long record

    // Only year, month and minute are compared. Starting at second 5 leaves 55 seconds before the
    // minute could change, so a clock that runs on between the two calls does not upset the check.
    const velmora_clock set{2031, 7, 4, 12, 30, 5};
    ASSERT_EQ(velmora_set_clock(reader_, &set), VELMORA_SUCCESS);
    velmora_clock now{};
    ASSERT_EQ(velmora_get_clock(reader_, &now), VELMORA_SUCCESS);
    EXPECT_EQ(now.year, 2031);
    EXPECT_EQ(now.month, 7);
    EXPECT_EQ(now.minute, 30);

    ASSERT_EQ(velmora_set_gpio(reader_, 0x05), VELMORA_SUCCESS);
    std::uint8_t gpio = 0;
    ASSERT_EQ(velmora_get_gpio(reader_, &gpio), VELMORA_SUCCESS);
    // The mask keeps the four low bits, where 0x05 sets bits 0 and 2; whatever the upper bits hold
    // is ignored.
    EXPECT_EQ(gpio & 0x0F, 0x05);

    double mhz[64];
    size_t channels = 0;
    ASSERT_EQ(velmora_frequencies(1, mhz, 64, &channels), VELMORA_SUCCESS);
    // Fatal, because the checks below read mhz, which is uninitialized until the call fills it.
    // The two expected values are 0.25 MHz apart.
    ASSERT_EQ(channels, 20u);
    EXPECT_DOUBLE_EQ(mhz[0], 920.125);
    EXPECT_DOUBLE_EQ(mhz[1], 920.375);
}

TEST_F(Operations, TheTagBufferFillsReadsAndEmpties) {
    std::uint32_t buffered = 0, seen = 0;
    ASSERT_EQ(velmora_buffer_inventory(reader_, nullptr, &buffered, &seen), VELMORA_SUCCESS)
        << Message();
    EXPECT_GT(buffered, 0u);
    std::uint32_t count = 0;
    ASSERT_EQ(velmora_buffer_count(reader_, &count), VELMORA_SUCCESS);
    // The reader's own count must agree with what the inventory reported, which ties the two calls
    // to the same buffer.
    EXPECT_EQ(count, buffered);
    std::vector<velmora_tag> tags(100);
    size_t read = 0;
    ASSERT_EQ(velmora_buffer_read(reader_, tags.data(), tags.size(), &read), VELMORA_SUCCESS)
        << Message();
    // Holds only while the buffered tags fit the 100 entries offered.
    EXPECT_EQ(read, buffered);
    EXPECT_EQ(tags[0].id_length, 12);
    ASSERT_EQ(velmora_buffer_clear(reader_), VELMORA_SUCCESS);
    // The count is asked again only after the clear, so this test does not settle whether reading
    // alone empties the buffer.
    ASSERT_EQ(velmora_buffer_count(reader_, &count), VELMORA_SUCCESS);
    EXPECT_EQ(count, 0u);
}

TEST_F(Operations, Iso6bTagsByUid) {
    velmora_tag tags[8];
    size_t count = 0;
    ASSERT_EQ(velmora_6b_inventory(reader_, tags, 8, &count), VELMORA_SUCCESS) << Message();
    // Fatal, since everything below uses tags[0], and its UID names the tag in each later call.
    ASSERT_GE(count, 1u);
    EXPECT_EQ(tags[0].protocol, VELMORA_ISO6B);
    // The answer carries UIDs only: no RSSI, and the record says so.
    EXPECT_EQ(tags[0].flags & VELMORA_TAG_NO_RSSI, VELMORA_TAG_NO_RSSI);
    EXPECT_EQ(tags[0].rssi, 0);
    ASSERT_EQ(tags[0].id_length, 8);
    EXPECT_EQ(tags[0].id[0], 0xE0);

    std::uint8_t data[7] = {};
    // Seven bytes from address 8 cover addresses 8 to 14 and fill data exactly.
    ASSERT_EQ(velmora_6b_read(reader_, tags[0].id, 8, 7, data), VELMORA_SUCCESS) << Message();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 7), "VELMORA");
    // Starts at -1, so a call that left it untouched could not pass for either answer. Address 8
    // is already locked, which is why the writes below go to address 20.
    int locked = -1;
    ASSERT_EQ(velmora_6b_is_locked(reader_, tags[0].id, 8, &locked), VELMORA_SUCCESS);
    EXPECT_EQ(locked, 1);
    const std::uint8_t write[2] = {0x12, 0x34};
    ASSERT_EQ(velmora_6b_write(reader_, tags[0].id, 20, write, 2), VELMORA_SUCCESS) << Message();
    ASSERT_EQ(velmora_6b_read(reader_, tags[0].id, 20, 2, data), VELMORA_SUCCESS);
    // The write put 0x12 at address 20 and 0x34 at 21. Before the second read data[1] still held
    // the 'E' of the first one, so 0x34 must have come from the tag.
    EXPECT_EQ(data[1], 0x34);
    // Locking has to follow the successful write: the same two bytes at the same address are
    // refused afterwards, and the refusal is reported as the tag's error.
    ASSERT_EQ(velmora_6b_lock(reader_, tags[0].id, 20), VELMORA_SUCCESS);
    EXPECT_EQ(velmora_6b_write(reader_, tags[0].id, 20, write, 2), VELMORA_ERROR_TAG);
}

TEST_F(Operations, EasAndPrivacy) {
    int alarm = -1;
    ASSERT_EQ(velmora_eas_alarm(reader_, &alarm), VELMORA_SUCCESS) << Message();
    EXPECT_EQ(alarm, 1);  // a bundled tag has EAS on
    // Follows the sequence 0, 1, 0 through the test: no private tag at first, one after the set,
    // none after the reset.
    int present = -1;
    ASSERT_EQ(velmora_privacy_check(reader_, &present), VELMORA_SUCCESS) << Message();
    EXPECT_EQ(present, 0);

    velmora_selector tag{};
    tag.kind = VELMORA_SELECT_EPC;
    tag.epc_length = 12;
    // These are the 12 bytes of a bundled tag's EPC; a selector that matched nothing in the field
    // would make the set calls below fail.
    const std::uint8_t epc[12] = {0xE2, 0x00, 0x34, 0x12, 0x01, 0x30,
                                  0x50, 0x00, 0x10, 0x00, 0xA0, 0x00};
    std::memcpy(tag.epc, epc, 12);
    ASSERT_EQ(velmora_eas_set(reader_, &tag, 1, 0), VELMORA_SUCCESS) << Message();
    ASSERT_EQ(velmora_privacy_set(reader_, &tag, 0), VELMORA_SUCCESS) << Message();
    ASSERT_EQ(velmora_privacy_check(reader_, &present), VELMORA_SUCCESS);
    EXPECT_EQ(present, 1);
    // Takes no selector, unlike the set call.
    ASSERT_EQ(velmora_privacy_reset(reader_, 0), VELMORA_SUCCESS) << Message();
    ASSERT_EQ(velmora_privacy_check(reader_, &present), VELMORA_SUCCESS);
    EXPECT_EQ(present, 0);
}

TEST_F(Operations, ActiveModeRecordsArriveDecoded) {
    // The interval is set while the reader has not yet been switched to active mode.
    ASSERT_EQ(velmora_set_inventory_interval(reader_, 100), VELMORA_SUCCESS);
    ASSERT_EQ(velmora_set_work_mode(reader_, VELMORA_MODE_ACTIVE), VELMORA_SUCCESS);
    std::vector<velmora_active_record> records(64);
    size_t count = 0;
    ASSERT_EQ(velmora_active_read(reader_, 1000, records.data(), records.size(), &count),
              VELMORA_SUCCESS)
        << Message();
    // Guards the use of records[0]; the vector has 64 entries whatever arrived, so an unfilled one
    // would otherwise be checked.
    ASSERT_GT(count, 0u);
    EXPECT_EQ(records[0].tag.protocol, VELMORA_GEN2);
    EXPECT_EQ(records[0].tag.id_length, 12);
    EXPECT_GE(records[0].seen.year, 2024);
    EXPECT_GE(records[0].read_count, 1u);
}

TEST_F(Operations, CommandAndRawExchanges) {
    // 0xAA is neither status expected below, so the first check proves that the call wrote it.
    std::uint8_t status = 0xAA;
    std::uint8_t answer[64];
    size_t length = 0;
    ASSERT_EQ(velmora_command(reader_, 0x21, nullptr, 0, &status, answer, sizeof answer, &length),
              VELMORA_SUCCESS);
    EXPECT_EQ(status, 0);
    // Only the data is returned here. The raw exchange below gets the same answer as a whole frame
    // of 18 bytes: these 12 plus length, address, command, status and a two-byte checksum.
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(answer[0], 0x03);
    // A refused parameter is the reader's Status here, not a failure.
    const std::uint8_t power = 99;
    ASSERT_EQ(velmora_command(reader_, 0x2F, &power, 1, &status, answer, sizeof answer, &length),
              VELMORA_SUCCESS);
    EXPECT_EQ(status, 0xFF);

    // A complete frame, checksum included, because the raw call is given finished bytes. The
    // leading 4 counts the bytes after itself.
    const std::uint8_t request[] = {0x04, 0xFF, 0x21, 0x19, 0x95};
    ASSERT_EQ(velmora_raw(reader_, request, sizeof request, 500, answer, sizeof answer, &length),
              VELMORA_SUCCESS)
        << Message();
    EXPECT_EQ(length, 18u);
    // The length byte leaves itself out: 17 here for 18 bytes received.
    EXPECT_EQ(answer[0], 17);
    EXPECT_EQ(answer[2], 0x21);
}

// One traced frame. Direction is 0 for a frame sent and 1 for one received; masked is 1 when
// password bytes were blanked.
struct Traced {
    int direction;
    std::vector<std::uint8_t> bytes;
    int masked;
};

// The user pointer must be a vector of Traced that outlives the registration. The bytes are
// copied, so an entry does not depend on the caller's buffer. There is no lock: nothing else may
// use the vector while a traced call runs.
void Trace(void* user, int direction, const uint8_t* bytes, size_t count, int masked) {
    static_cast<std::vector<Traced>*>(user)->push_back(
        {direction, std::vector<std::uint8_t>(bytes, bytes + count), masked});
}

TEST_F(Operations, TheTraceSeesFramesWithPasswordsZeroed) {
    std::vector<Traced> traced;
    ASSERT_EQ(velmora_set_trace(reader_, &Trace, &traced), VELMORA_SUCCESS);
    velmora_selector any{};
    any.kind = VELMORA_SELECT_ANY;
    std::uint8_t data[4];
    size_t length = 0;
    // The wrong password is deliberately non-zero; with 0 the masked bytes would look the same as
    // unmasked ones.
    ASSERT_EQ(velmora_read(reader_, &any, VELMORA_BANK_TID, 0, 2, 0x11223344, data, 4, &length),
              VELMORA_ERROR_TAG);  // the first tag's access password is 0
    ASSERT_GE(traced.size(), 2u);
    EXPECT_EQ(traced[0].direction, 0);
    EXPECT_EQ(traced[0].masked, 1);
    // Refers into the vector, so it is valid only until another traced frame makes the vector
    // grow.
    const std::vector<std::uint8_t>& sent = traced[0].bytes;
    // Len Adr Cmd E=0 bank address count password(4) ...: the password bytes are zeroed.
    ASSERT_GE(sent.size(), 11u);
    EXPECT_EQ(sent[2], 0x02);
    // Counting from 0, Len, Adr, Cmd, E, bank, address and count take bytes 0 to 6, so the
    // password lies in 7 to 10 and the frame needs at least 11 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(sent.begin() + 7, sent.begin() + 11),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(traced[1].direction, 1);
    EXPECT_EQ(traced[1].masked, 0);

    // The vector is local while the reader is closed later, in TearDown, so the trace must be off
    // before the body ends.
    ASSERT_EQ(velmora_set_trace(reader_, nullptr, nullptr), VELMORA_SUCCESS);
    const std::size_t before = traced.size();
    velmora_reader_info info{};
    // This call does exchange frames, as the OpenTraced test shows, so an unchanged size means the
    // callback is really gone.
    velmora_get_info(reader_, &info);
    EXPECT_EQ(traced.size(), before);
}

TEST(Calibrate, WaitsForEachRunAndRefusesAnUnknownOne) {
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    ASSERT_EQ(velmora_open("sim:?calibration-ms=300", &reader, &detail), VELMORA_SUCCESS)
        << detail.message;
    for (const int run : {VELMORA_CALIBRATE_TABLE, VELMORA_CALIBRATE_OFFSET}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(velmora_calibrate(reader, run), VELMORA_SUCCESS) << run;
        // Only a lower bound is checked, so a slow machine cannot fail it; returning before the
        // simulated 300 ms run is over would.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    }
    EXPECT_EQ(velmora_calibrate(reader, 3), VELMORA_ERROR_PARAMETER);
    velmora_close(reader);
}

TEST(OpenTraced, TracesTheFramesOfTheOpenItselfAndOfAFailedOne) {
    std::vector<Traced> traced;
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    // The callback goes in with the open because velmora_set_trace needs a handle, which does not
    // exist until the open has finished.
    ASSERT_EQ(velmora_open_traced("sim:", &Trace, &traced, &reader, &detail), VELMORA_SUCCESS)
        << detail.message;
    // The identification is the open's first exchange; the trace stays on afterwards.
    ASSERT_GE(traced.size(), 2u);
    EXPECT_EQ(traced[0].direction, 0);
    // Bounds-checked access: a frame shorter than three bytes throws and fails the test instead of
    // reading past the end.
    EXPECT_EQ(traced[0].bytes.at(2), 0x21);
    EXPECT_EQ(traced[1].direction, 1);
    EXPECT_EQ(traced[1].bytes.at(2), 0x21);
    const std::size_t after_open = traced.size();
    velmora_reader_info info{};
    ASSERT_EQ(velmora_get_info(reader, &info), VELMORA_SUCCESS);
    EXPECT_GT(traced.size(), after_open);
    velmora_close(reader);

    // An open that fails has traced what was sent and the spoiled answer that came.
    traced.clear();
    EXPECT_EQ(velmora_open_traced("sim:?fault=cmd=0x21,crc", &Trace, &traced, &reader, &detail),
              VELMORA_ERROR_CRC);
    // The variable still held the closed handle of the first part, so null here shows that a
    // failing open overwrites it.
    EXPECT_EQ(reader, nullptr);
    ASSERT_GE(traced.size(), 2u);
    EXPECT_EQ(traced[0].direction, 0);
    EXPECT_EQ(traced[1].direction, 1);
    // The spoiled answer is traced at the full length that the error detail reports.
    EXPECT_EQ(traced[1].bytes.size(), detail.bytes_received);
}

// The handle itself survives: the same pointer serves the calls after the reconnect and the close
// in TearDown.
TEST_F(Operations, ReconnectReopensTheSameReader) {
    ASSERT_EQ(velmora_set_power(reader_, 12), VELMORA_SUCCESS);
    ASSERT_EQ(velmora_reconnect(reader_), VELMORA_SUCCESS);
    velmora_reader_info info{};
    ASSERT_EQ(velmora_get_info(reader_, &info), VELMORA_SUCCESS);
    EXPECT_EQ(info.power_dbm, 12);  // the simulated reader kept its state
    EXPECT_EQ(velmora_link_state_of(reader_), VELMORA_LINK_CONNECTED);
}

}  // namespace
