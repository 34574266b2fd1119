// The tool's commands that were missing or gave wrong results: inventory masks of every
// length, write-epc and the EPC bank's PC length, gpio and config read back, region 5, kill
// refusals, the tag buffer, and listening to a reader in active mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bitset>
#include <set>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

// Whether the first `bits` bits of the EPC (hex) are those of `mask` (hex).
bool EpcStartsWith(const std::string& epc, const std::string& mask, int bits) {
    // With 0 bits the loop does not run and every EPC matches. Both strings must have a digit for
    // each bit compared, because std::stoi throws on an empty one.
    for (int bit = 0; bit < bits; ++bit) {
        const auto nibble = [bit](const std::string& hex) {
            return std::stoi(hex.substr(static_cast<std::size_t>(bit / 4), 1), nullptr, 16);
        };
        // Bits count from the most significant one of each digit. Bit 5 is in digit 1 (5 / 4) and
        // needs a shift of 2 (3 - 5 % 4).
        const int shift = 3 - bit % 4;
        if (((nibble(epc) >> shift) & 1) != ((nibble(mask) >> shift) & 1)) return false;
    }
    return true;
}

// Gives the distinct EPCs of a command's JSON lines. Being a set, it tells which tags were
// reported but not how often or in what order. Lines without an "epc" are skipped.
std::set<std::string> Epcs(const std::string& json_lines) {
    std::set<std::string> epcs;
    for (const json& line : JsonLines(json_lines)) {
        if (line.contains("epc")) epcs.insert(line["epc"].get<std::string>());
    }
    return epcs;
}

// The length is kept apart from the digits because a mask may end inside a digit, as with 3 bits
// of E0, or have no digits at all.
struct MaskCase {
    std::string hex;
    int bits;
};

// GoogleTest finds this overload through the namespace of its argument and uses it to show the
// parameter in test output, so it must stay in the same namespace as MaskCase.
void PrintTo(const MaskCase& mask, std::ostream* out) {
    *out << mask.bits << " bits of " << mask.hex;
}

class CliInventoryMask : public ::testing::TestWithParam<MaskCase> {};

// The EPC starts at bit 32 of the EPC bank (after the stored CRC and the PC).
TEST_P(CliInventoryMask, FindsExactlyTheTagsThatMatch) {
    // The expected set is worked out here from the sample tags, bit by bit, independently of the
    // tool's own mask handling.
    const MaskCase& mask = GetParam();
    std::set<std::string> expected;
    for (const SampleTag& tag : AnsweringGen2Tags()) {
        if (EpcStartsWith(tag.epc, mask.hex, mask.bits)) expected.insert(tag.epc);
    }
    // If no sample tag matched, a command that finds nothing would pass, so such a mask is not
    // accepted as a case.
    ASSERT_FALSE(expected.empty());
    SimServer sim(false);
    ASSERT_TRUE(sim.up());
    // For MaskCase{"E0", 3} the argument is epc:32:3:E0. The empty mask becomes epc:32:0: with
    // nothing after the last colon.
    const Finished done = sim.Run(
        {"inventory", "--json", "--mask", "epc:32:" + std::to_string(mask.bits) + ":" + mask.hex});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(Epcs(done.out), expected);
}

// The lengths cover whole bytes (8, 16), whole digits that are not whole bytes (4, 12), a mask
// that ends inside a digit (3) and the empty mask, which must find every tag. In E200 with 12 bits
// the last digit is only padding and must not be compared.
INSTANTIATE_TEST_SUITE_P(Lengths, CliInventoryMask,
                         ::testing::Values(MaskCase{"30", 8}, MaskCase{"E2", 8}, MaskCase{"E0", 3},
                                           MaskCase{"30", 4}, MaskCase{"E200", 12},
                                           MaskCase{"E200", 16}, MaskCase{"", 0}));

// 24 hex digits, so 96 bits or 6 words. The tests below rely on that length: it is the one that
// the PC word of this tag announces.
const std::string kOld = "E2003412013050001000A000";
const std::string kOther = "E2003412013151111011A001";

TEST(CliWriteEpc, WritesTheEpcAndItsLengthToTheOnlyTagInTheField) {
    // The field holds this one tag, since write-epc refuses when others answer too.
    const TempFile one(R"({"gen2": [{"epc": ")" + kOld + R"("}], "iso6b": []})");
    SimServer sim(false, {"--tags", one.path()});
    ASSERT_TRUE(sim.up());
    const std::string fresh = "30000000000000000000000000000001";  // 128 bits
    const Finished done = sim.Run({"write-epc", "--epc", kOld, "--new", fresh});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, "wrote EPC " + fresh + " (8 words, PC length set) to tag " + kOld + "\n");
    // The new EPC has 8 words where the old had 6. Had the PC length stayed at 6, the tag would
    // answer with only the first 96 bits, so reading back all 128 shows that the length was
    // written too.
    EXPECT_EQ(Epcs(sim.Run({"inventory", "--json"}).out), std::set<std::string>{fresh});
}

TEST(CliWriteEpc, RefusesWhenOtherTagsCouldTakeTheWrite) {
    SimServer sim(false);
    ASSERT_TRUE(sim.up());
    // Taken before the attempt for two uses: its size is the count in the expected message, and
    // the set itself must be unchanged afterwards.
    const auto before = Epcs(sim.Run({"inventory", "--json"}).out);
    const Finished done = sim.Run({"write-epc", "--epc", kOld, "--new", "1111"});
    EXPECT_EQ(done.status, 1);
    EXPECT_THAT(done.err, HasSubstr("tag " + kOld + " must be alone in the field; " +
                                    std::to_string(before.size()) + " tags answer"));
    EXPECT_THAT(done.err, HasSubstr("(nothing was written)"));
    EXPECT_EQ(Epcs(sim.Run({"inventory", "--json"}).out), before);
}

// `address` is a word address in the EPC bank and `data` is hex, four digits a word. A warning is
// due when the write goes past word 7, the last of a 6-word EPC that starts at word 2.
struct EpcBankWrite {
    std::string address, data;
    bool warns;
};

void PrintTo(const EpcBankWrite& write, std::ostream* out) {
    *out << write.data << " at word " << write.address;
}

class CliEpcBankWrite : public ::testing::TestWithParam<EpcBankWrite> {};

TEST_P(CliEpcBankWrite, WarnsWhenTheWordsRunPastThePcLength) {
    SimServer sim(false);
    ASSERT_TRUE(sim.up());
    const Finished done = sim.Run({"write", "--epc", kOld, "--bank", "epc", "--addr",
                                   GetParam().address, "--data", GetParam().data});
    // The plain write command is not refused in either case. It succeeds, and only the warning on
    // stderr differs.
    EXPECT_EQ(done.status, 0) << done.err;
    if (GetParam().warns) {
        EXPECT_THAT(done.err,
                    HasSubstr("velmora write: warning: the PC word announces a 6-word EPC "
                              "(words 2-7)"));
        EXPECT_THAT(done.err, HasSubstr("use write-epc"));
    } else {
        EXPECT_EQ(done.err, "");
    }
}

// The cases sit on both sides of the limit. 8 words from word 2 reach word 9 and 2 words from word
// 7 reach word 8, so both warn. 6 words from word 2 and 1 word from word 7 both end exactly at
// word 7, so neither does.
INSTANTIATE_TEST_SUITE_P(Cases, CliEpcBankWrite,
                         ::testing::Values(EpcBankWrite{"2", "30000000000000000000000000000001",
                                                        true},
                                           EpcBankWrite{"7", "00010002", true},
                                           EpcBankWrite{"2", "300000000000000000000001", false},
                                           EpcBankWrite{"7", "0001", false}));

// GoogleTest makes a new fixture object for each test, so each has its own simulator and no
// settings carry over. Within one test the commands share the reader, and later ones see what
// earlier ones set.
class CliOnOneReader : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim_.up()); }
    // Runs a command that must succeed and hands back its output. It uses EXPECT because the
    // ASSERT macros cannot be used in a function that returns a value. After a failure the test
    // therefore goes on with whatever was printed.
    Finished Ok(const std::vector<std::string>& args) {
        Finished done = sim_.Run(args);
        EXPECT_EQ(done.status, 0) << ::testing::PrintToString(args) << "\n" << done.err;
        return done;
    }
    SimServer sim_{false};
};

TEST_F(CliOnOneReader, GpioShowsTheOutputsAsReadBack) {
    EXPECT_EQ(Ok({"gpio", "--set", "0x05"}).out, "gpio outputs: 0x05 (read back)\n");
    // A separate command without --set must report the same outputs, this time as a plain number:
    // 0x05 is 5.
    EXPECT_EQ(JsonLines(Ok({"gpio", "--json"}).out)[0]["gpio"]["outputs"], 5);
}

TEST_F(CliOnOneReader, Region5IsShownAsReadAndAsRegion5sEncoding) {
    // The reader's bytes for region 5 are also a valid setting of region 2, with 19 channels
    // either way (26-44 or 0-18). The tool cannot tell from the bytes which was meant, so it shows
    // both readings.
    EXPECT_EQ(Ok({"config", "--region", "5"}).out,
              "region: 2, channels 26-44 (915.75 MHz - 924.75 MHz); the same bytes are region "
              "5's encoding of its channels 0-18 (916.8 MHz - 923.4 MHz)\n");
    EXPECT_THAT(Ok({"info"}).out, HasSubstr("region 5's encoding of its channels 0-18"));
    const json region = JsonLines(Ok({"info", "--json"}).out)[0]["region"];
    // The code is 2 even though region 5 was set. The region 5 reading appears only in the extra
    // object checked next.
    EXPECT_EQ(region["code"], 2);
    EXPECT_EQ(region["same_bytes_as_region_5"]["lowest_mhz"], 916.8);
    // Region 2 on channels that region 5 does not reach reads as region 2 alone.
    EXPECT_THAT(Ok({"config", "--region", "2", "--channels", "0-49"}).out,
                Not(HasSubstr("region 5")));
}

TEST_F(CliOnOneReader, ConfigSetsTheActiveModeSettingsAndShowsThemReadBack) {
    // The interval is given in units of 100 ms, so 5 is shown as 500 ms.
    EXPECT_EQ(Ok({"config", "--antennas", "0x03", "--work-mode", "answer", "--interval", "5",
                  "--tag-type", "6b", "--auto-output", "keep"})
                  .out,
              "antennas: 0x03\nwork mode: answer (0)\ninventory interval: 500 ms\ntag type: 6b\n"
              "auto output: keep\n");
    const json settings = JsonLines(Ok({"config", "--json"}).out)[0];
    EXPECT_EQ(settings["antenna_mask"], 3);
    EXPECT_EQ(settings["system"]["inventory_interval_ms"], 500);
    EXPECT_EQ(settings["system"]["tag_type"], 1);
    EXPECT_EQ(Ok({"config", "--baud-rate", "115200"}).out, "baud rate: 115200\n");
    // The rate has just been changed on the reader, so this command is told to talk at the new
    // one. --baud goes before the command name.
    EXPECT_EQ(JsonLines(Ok({"--baud", "115200", "info", "--json"}).out)[0]["baud"], 115200);
}

TEST_F(CliOnOneReader, KillRefusalsNameTheKillPassword) {
    // Both refusals carry status 0xFC. What sets them apart is the tag error, 0x02 here and 0x00
    // for the zero password below, and each has to lead to its own explanation.
    const Finished wrong =
        sim_.Run({"kill", "--epc", "E2003412013252221022A002", "--password", "DEAD0003", "--yes"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err,
              "velmora kill: the tag refused: wrong kill password (tag error 0x02, status "
              "0xFC)\n");
    const Finished zero = sim_.Run({"kill", "--epc", kOld, "--password", "00000000", "--yes"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_THAT(zero.err, HasSubstr("a tag whose kill password is 00000000 cannot be killed"));
    EXPECT_THAT(zero.err, HasSubstr("(tag error 0x00, status 0xFC)"));
}

TEST_F(CliOnOneReader, TheTagBufferIsFilledCountedReadAndCleared) {
    const std::size_t tags = AnsweringGen2Tags().size();
    EXPECT_EQ(Ok({"buffer", "--inventory"}).out,
              "inventory into the buffer: " + std::to_string(tags) + " tags seen, " +
                  std::to_string(tags) + " in the buffer\n");
    // The records are still there for a new command. The steps of this test therefore depend on
    // their order: fill, count, read, clear.
    EXPECT_EQ(Ok({"buffer"}).out, "tags in the buffer: " + std::to_string(tags) + "\n");
    std::set<std::string> expected, read;
    for (const SampleTag& tag : AnsweringGen2Tags())
        expected.insert(tag.epc);
    for (const json& line : JsonLines(Ok({"buffer", "--read", "--json"}).out))
        read.insert(line["buffer_record"]["epc"].get<std::string>());
    EXPECT_EQ(read, expected);
    // Reading does not empty the buffer, since this second read still finds the records. The
    // pattern has to match the whole output: the header, then the first sample tag as the first
    // row, with the last group taking the remaining lines.
    EXPECT_THAT(Ok({"buffer", "--read"}).out,
                ::testing::MatchesRegex("EPC +RSSI \\(raw\\)\n" + AnsweringGen2Tags().front().epc +
                                        " +[0-9]+\n(.|\n)*"));
    EXPECT_EQ(Ok({"buffer", "--clear"}).out, "buffer cleared\n");
    EXPECT_EQ(Ok({"buffer", "--count"}).out, "tags in the buffer: 0\n");
}

TEST(CliListen, PrintsTheRecordsOfAReaderInActiveModeWithTotals) {
    SimServer sim(false);
    ASSERT_TRUE(sim.up());
    // The reader has to be in active mode before listen starts. Interval 1 is 100 ms, so 2.5 s
    // leaves time for many rounds.
    ASSERT_EQ(sim.Run({"config", "--work-mode", "active", "--interval", "1"}).status, 0);
    const Finished done = sim.Run({"listen", "--duration", "2.5", "--json"});
    EXPECT_EQ(done.status, 0) << done.err;
    // Compared with an empty string rather than tested as a flag, so a failure prints the problems
    // found.
    EXPECT_EQ(SchemaProblems("listen", done.out), "");
    std::set<std::string> expected, heard;
    for (const SampleTag& tag : AnsweringGen2Tags())
        expected.insert(tag.epc);
    const auto lines = JsonLines(done.out);
    for (const json& line : lines) {
        if (line.contains("epc")) heard.insert(line["epc"].get<std::string>());
    }
    EXPECT_EQ(heard, expected);
    // The key must be known to exist before the next line, because looking up a missing key in a
    // const json object is undefined.
    ASSERT_TRUE(lines.back().contains("totals"));
    // Tags are reported again in round after round, but this total counts each one once.
    EXPECT_EQ(lines.back()["totals"]["distinct_tags"], expected.size());

    // The reader is still in active mode after the first listen, so the text form needs no new
    // setup.
    const Finished text = sim.Run({"listen", "--duration", "2"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr(" " + *expected.begin() + " raw RSSI "));
    EXPECT_THAT(text.out, HasSubstr("--- listen: "));
    // Also shows that a command still gets its answer from a reader that is sending records
    // unasked.
    const Finished answer_mode = sim.Run({"config", "--work-mode", "answer"});
    ASSERT_EQ(answer_mode.status, 0) << answer_mode.err;
}

// The reader API reads what a reader sends unasked on every TCP port (the C interface only
// below 20000).
TEST(CliListen, HearsAReaderOnATcpPortFrom20000) {
    SimServer sim(true);  // a free port, 32768 and up on Linux
    ASSERT_TRUE(sim.up());
    // On a lower port the test would pass without showing anything about the range it is meant
    // for.
    ASSERT_GE(sim.port(), 20000);
    ASSERT_EQ(sim.Run({"config", "--work-mode", "active", "--interval", "1"}).status, 0);
    const Finished done = sim.Run({"listen", "--duration", "1.5", "--json"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(SchemaProblems("listen", done.out), "");
    std::set<std::string> heard;
    for (const json& line : JsonLines(done.out)) {
        if (line.contains("epc")) heard.insert(line["epc"].get<std::string>());
    }
    // One tag is enough here, as the point is that records arrive at all on such a port. The test
    // above checks the full set.
    EXPECT_FALSE(heard.empty());
    ASSERT_EQ(sim.Run({"config", "--work-mode", "answer"}).status, 0);
}

}  // namespace
}  // namespace velmora::cli_testing
