// The reader API end to end against the in-process simulated reader (sim: URIs).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <velmora/reader.h>

namespace {

// Takes the API from opening a reader to inventory, memory access, a watch and failed opens.
// Fixture tests pick their own URI through Open, because its options decide which tags, address or
// antenna behaviour they meet, and TearDown closes the handle. An inventoried tag flows into
// ByEpc, whose selector then names it for reads and writes. Hex makes bytes comparable with
// literals, high digit first, so 0xCA 0xFE gives "CAFE". Failed opens are checked without the
// fixture, since they yield no handle.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

class SimReader : public ::testing::Test {
  protected:
    // Returns void because the ASSERT macros leave the function with a plain return. Call it once
    // per test: a second open would replace the only handle that TearDown closes.
    void Open(const std::string& uri) {
        velmora_error_detail detail{};
        ASSERT_EQ(velmora_open(uri.c_str(), &reader_, &detail), VELMORA_SUCCESS) << detail.message;
    }
    void TearDown() override { velmora_close(reader_); }

    // Call it right after the call in question and on the same thread, since any later call on the
    // reader replaces the detail.
    velmora_error_detail Last() {
        velmora_error_detail detail{};
        velmora_last_error(reader_, &detail);
        return detail;
    }

    velmora_reader* reader_ = nullptr;
};

// Copies the EPC, so the selector stays valid when the tag array is reused. A 12-byte id gives an
// epc_length of 12, in bytes, not words.
velmora_selector ByEpc(const velmora_tag& tag) {
    velmora_selector selector{};
    selector.kind = VELMORA_SELECT_EPC;
    selector.epc_length = tag.id_length;
    std::memcpy(selector.epc, tag.id, tag.id_length);
    return selector;
}

TEST_F(SimReader, OpensIdentifiesAndInventoriesTheBundledTags) {
    Open("sim:");
    velmora_reader_info info{};
    ASSERT_EQ(velmora_get_info(reader_, &info), VELMORA_SUCCESS);
    EXPECT_EQ(info.firmware_major, 0x03);
    EXPECT_EQ(info.protocols & 2, 2);
    EXPECT_EQ(info.region, 2);
    EXPECT_EQ(info.lowest_channel, 0);
    // Channels 0 to 49 are 50 in all, both ends included.
    EXPECT_EQ(info.highest_channel, 49);
    EXPECT_EQ(info.scan_time_ms, 1000);
    EXPECT_EQ(velmora_link_state_of(reader_), VELMORA_LINK_CONNECTED);

    std::vector<velmora_tag> tags(100);
    size_t count = 0;
    ASSERT_EQ(velmora_inventory(reader_, nullptr, tags.data(), tags.size(), &count),
              VELMORA_SUCCESS);
    ASSERT_GT(count, 3u);
    EXPECT_EQ(Hex(tags[0].id, tags[0].id_length), "E2003412013050001000A000");
    EXPECT_EQ(tags[0].protocol, VELMORA_GEN2);
    EXPECT_EQ(tags[0].rssi, 160);
    // A lower bound that tells the unit: milliseconds since 1970 passed this value in 2020, while
    // a time in seconds or one counted from program start would fall far below it.
    EXPECT_GT(tags[0].time_ms, 1600000000000LL);
}

TEST_F(SimReader, ReadsTidAndWritesUserMemoryOfATagNamedByEpc) {
    Open("sim:");
    velmora_tag tags[32];
    size_t count = 0;
    ASSERT_EQ(velmora_inventory(reader_, nullptr, tags, 32, &count), VELMORA_SUCCESS);
    const velmora_selector tag = ByEpc(tags[0]);

    std::uint8_t tid[16] = {};
    size_t length = 0;
    // Six words are 12 bytes, hence the 24 hex digits expected; the 16-byte buffer leaves room to
    // spare.
    ASSERT_EQ(velmora_read(reader_, &tag, VELMORA_BANK_TID, 0, 6, 0, tid, sizeof tid, &length),
              VELMORA_SUCCESS)
        << Last().message;
    EXPECT_EQ(Hex(tid, length), "E20034120A5C000000000000");

    const std::uint8_t words[4] = {0xCA, 0xFE, 0xBE, 0xEF};
    ASSERT_EQ(velmora_write(reader_, &tag, VELMORA_BANK_USER, 2, words, 4, 0), VELMORA_SUCCESS);
    std::uint8_t back[4] = {};
    // The write takes its length in bytes and the read its count in words: 4 bytes at word 2 are
    // words 2 and 3, read back as 2 words.
    ASSERT_EQ(velmora_read(reader_, &tag, VELMORA_BANK_USER, 2, 2, 0, back, 4, &length),
              VELMORA_SUCCESS);
    EXPECT_EQ(Hex(back, length), "CAFEBEEF");
}

TEST_F(SimReader, TakesTheSimulatorsOwnOptionsAndAnAddressForBoth) {
    Open("sim:?tags=&seed=7&scan_time=3&address=0x21");
    velmora_reader_info info{};
    ASSERT_EQ(velmora_get_info(reader_, &info), VELMORA_SUCCESS);
    EXPECT_EQ(info.address, 0x21);
    // The option counts in steps of 100 ms, so 3 comes back as 300.
    EXPECT_EQ(info.scan_time_ms, 300);
    velmora_tag tags[4];
    // Starts at 99 so that the zero below must have been written by the call.
    size_t count = 99;
    ASSERT_EQ(velmora_inventory(reader_, nullptr, tags, 4, &count), VELMORA_SUCCESS);
    EXPECT_EQ(count, 0u);  // an empty field
}

TEST_F(SimReader, RefusesAnAccessThatNamesNoTag) {
    Open("sim:");
    // A zeroed selector does not mean "any tag". The caller has to ask for that explicitly, and
    // the message must name the constant to use.
    const velmora_selector none{};
    std::uint8_t data[4];
    size_t length = 0;
    EXPECT_EQ(velmora_read(reader_, &none, VELMORA_BANK_TID, 0, 2, 0, data, 4, &length),
              VELMORA_ERROR_PARAMETER);
    EXPECT_NE(std::string(Last().message).find("VELMORA_SELECT_ANY"), std::string::npos);
}

TEST_F(SimReader, ReadsUpToTheWordsOneAnswerCanCarry) {
    Open("sim:");
    velmora_selector any{};
    any.kind = VELMORA_SELECT_ANY;
    // Room for 128 words, so the refusal of 126 below cannot be due to a short buffer.
    std::uint8_t data[256];
    size_t length = 0;
    // 125 words fill an answer's Len byte; the reader, not the library, decides whether the
    // bank has them. One more cannot travel in one answer and is refused before sending.
    EXPECT_NE(velmora_read(reader_, &any, VELMORA_BANK_USER, 0, 125, 0, data, sizeof data, &length),
              VELMORA_ERROR_PARAMETER);
    // 126 words are 252 bytes; with address, command, status and a two-byte checksum that makes
    // 257, more than a length byte can hold. For 125 words the sum is exactly 255.
    EXPECT_EQ(velmora_read(reader_, &any, VELMORA_BANK_USER, 0, 126, 0, data, sizeof data, &length),
              VELMORA_ERROR_PARAMETER);
}

}  // namespace

namespace {

// A timed round over antennas 1 and 2 answers with antenna 1's frames, then antenna 2's: each
// tag keeps the antenna of the frame it came in, in the inventory and in the watch's events
// and table.
TEST_F(SimReader, EachTagTakesTheAntennaOfItsOwnFrame) {
    Open("sim:?realistic=1");
    // Bits 0 and 1 select antennas 1 and 2.
    ASSERT_EQ(velmora_set_antennas(reader_, 0x03), VELMORA_SUCCESS) << Last().message;
    const std::string on_second = "E2003412013858881088A008";  // the sample tag at antenna 2
    std::vector<velmora_tag> tags(100);
    size_t count = 0;
    ASSERT_EQ(velmora_inventory(reader_, nullptr, tags.data(), tags.size(), &count),
              VELMORA_SUCCESS)
        << Last().message;
    ASSERT_GT(count, 10u);
    // Without this flag the loop would also pass if the one tag of antenna 2 were never seen.
    bool saw_second = false;
    for (size_t i = 0; i < count; ++i) {
        const std::string epc = Hex(tags[i].id, tags[i].id_length);
        const int expected = epc == on_second ? 2 : 1;
        EXPECT_EQ(tags[i].antenna, expected) << epc;
        // Antenna n is bit n - 1: antenna 1 gives mask 1 and antenna 2 gives mask 2.
        EXPECT_EQ(tags[i].antenna_mask, 1 << (expected - 1)) << epc;
        saw_second = saw_second || epc == on_second;
    }
    EXPECT_TRUE(saw_second);

    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    // A fixed number of rounds lets the watch finish by itself, which the wait below depends on.
    // No callback is given; the results are taken from the table.
    options.rounds = 2;
    velmora_watch* watch = nullptr;
    ASSERT_EQ(velmora_watch_start(reader_, &options, nullptr, nullptr, &watch), VELMORA_SUCCESS);
    ASSERT_EQ(velmora_watch_wait(watch, 10000), VELMORA_SUCCESS);
    std::vector<velmora_tag_entry> table(100);
    size_t rows = 0;
    ASSERT_EQ(velmora_watch_tags(watch, table.data(), table.size(), &rows), VELMORA_SUCCESS);
    ASSERT_GT(rows, 10u);
    for (size_t i = 0; i < rows; ++i) {
        const velmora_tag& tag = table[i].last;
        const std::string epc = Hex(tag.id, tag.id_length);
        const int expected = epc == on_second ? 2 : 1;
        EXPECT_EQ(tag.antenna, expected) << epc;
        // The row's mask must still be a single bit after both rounds, so neither round may have
        // credited the tag to the other antenna.
        EXPECT_EQ(table[i].antennas, 1u << (expected - 1)) << epc;
    }
    // The watch uses the reader, so it is freed before TearDown closes the handle.
    velmora_watch_free(watch);
}

}  // namespace

namespace {

// A failure found before any exchange still says the C interface's result for it.
TEST(OpenFailures, CarryTheCInterfacesResult) {
    // The kind is expected twice, as the return value and in the detail; result is the C
    // interface's code for the same failure.
    struct Case {
        const char* uri;
        int kind;
        int result;
    };
    // Both link failures map to 0x30 and both malformed URIs to 0xFF. Port 99999 is beyond the
    // 16-bit maximum of 65535, so that URI is refused as text.
    const Case cases[] = {
        {"tcp://127.0.0.1:1", VELMORA_ERROR_LINK_CLOSED, 0x30},  // refused
        {"serial:/dev/no-such-reader", VELMORA_ERROR_NOT_FOUND, 0x30},
        {"tcp://h:99999", VELMORA_ERROR_URI, 0xFF},
        {"sim:?no_such_option=1", VELMORA_ERROR_URI, 0xFF},
    };
    for (const Case& c : cases) {
        // Fresh variables for each row, so no row can pass on what an earlier one left behind.
        velmora_reader* reader = nullptr;
        velmora_error_detail detail{};
        EXPECT_EQ(velmora_open(c.uri, &reader, &detail), c.kind) << c.uri;
        EXPECT_EQ(detail.kind, c.kind) << c.uri;
        EXPECT_EQ(detail.result, c.result) << c.uri << ": " << detail.message;
        EXPECT_EQ(reader, nullptr);
    }
    velmora_reader* reader = nullptr;
    // The detail pointer is optional: null is accepted here.
    ASSERT_EQ(velmora_open("sim:", &reader, nullptr), VELMORA_SUCCESS);
    EXPECT_EQ(velmora_set_power(reader, 33), VELMORA_ERROR_PARAMETER);
    velmora_error_detail detail{};
    velmora_last_error(reader, &detail);
    // A refused parameter on an open reader carries the same 0xFF as a bad URI.
    EXPECT_EQ(detail.result, 0xFF) << detail.message;
    velmora_close(reader);
}

}  // namespace
