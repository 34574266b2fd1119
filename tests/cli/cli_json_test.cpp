// --json output of every command, validated line by line against the one schema the man page
// documents (docs/velmora-json.schema.json): results, errors on stdout (exit 1 and 2), and
// the totals of repeated commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

// One command line with the schema definition its output must match. The defaults fit a command
// that succeeds against a plain simulated reader, so most rows give only the first two fields;
// sim_options go to the server, not to the command.
struct JsonCase {
    std::string definition;
    std::vector<std::string> args;
    int status = 0;
    std::vector<std::string> sim_options = {};
    bool needs_sim = true;  // demo and frequencies need none
};

// Lets GoogleTest name a failing case by its definition and arguments instead of printing the
// bytes of the struct.
void PrintTo(const JsonCase& c, std::ostream* out) {
    *out << c.definition << " " << ::testing::PrintToString(c.args);
}

class CliJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(CliJson, EveryLineMatchesTheSchema) {
    const JsonCase& c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    Finished done;
    // Each case gets a server of its own, so a tag that one case writes, locks or kills is
    // unchanged for the next, and the rows may run in any order. The server ends with this block,
    // after done has taken the output.
    if (c.needs_sim) {
        SimServer sim(false, c.sim_options);
        ASSERT_TRUE(sim.up());
        done = sim.Run(args);
    } else {
        done = RunTool(args, 60000);
    }
    EXPECT_EQ(done.status, c.status) << done.err;
    EXPECT_EQ(SchemaProblems(c.definition, done.out), "") << done.out;
    const auto lines = JsonLines(done.out);
    // Output with no lines has no invalid line either, so the schema check alone would let an
    // empty result through.
    ASSERT_FALSE(lines.empty());
    for (const json& line : lines) {
        EXPECT_TRUE(line.contains("time")) << line;
    }
    // A failing command must put an error object on stdout as well, where a reader of the JSON
    // will see it.
    if (c.status != 0) {
        const auto error = std::find_if(lines.begin(), lines.end(),
                                        [](const json& line) { return line.contains("error"); });
        ASSERT_NE(error, lines.end()) << done.out;
        // A failed round of a repeated command is reported, and the command goes on.
        if (!error->contains("round")) {
            EXPECT_EQ((*error)["error"]["exit_status"], c.status);
        }
    }
}

const std::string kEpc = "E2003412013050001000A000";
// The kill cases use this tag with two passwords: DEAD0002 succeeds and 00000001 must fail with 1.
const std::string kKillable = "E2003412013252221022A002";
// Used with --uid, where the cases give an address and bytes in place of a bank and words.
const std::string kUid = "E004010012345678";

// The statuses tell kinds of failure apart: reading a tag that does not answer gives 1, a bank
// called flash gives 2. Decoding goes by line, so FF00 and 30G4 among good values still leave 0.
// Encoding an element string needs the company prefix length: the (00) row gives 7 and succeeds,
// the (01) row leaves it out and gets 2. The two lock rows for address 30 do not affect each
// other, since each has its own server.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliJson,
    ::testing::Values(
        JsonCase{"info", {"info"}}, JsonCase{"config", {"config"}},
        JsonCase{"config",
                 {"config", "--power", "20", "--region", "5", "--antennas", "3", "--work-mode",
                  "answer", "--interval", "5", "--tag-type", "gen2", "--auto-output", "keep"}},
        JsonCase{"inventory", {"inventory"}}, JsonCase{"inventory", {"inventory", "--rounds", "2"}},
        JsonCase{"inventory", {"inventory", "--6b"}},
        JsonCase{"inventory", {"inventory", "--tid", "0:2"}},
        JsonCase{
            "inventory", {"inventory", "--rounds", "2"}, 1, {"--fault", "cmd=0x01,times=1,silent"}},
        JsonCase{"read", {"read", "--epc", kEpc, "--bank", "tid", "--words", "2"}},
        JsonCase{"read", {"read", "--mask", "epc:32:16:E200", "--bank", "tid", "--words", "2"}},
        JsonCase{"read", {"read", "--uid", kUid, "--addr", "8", "--bytes", "4"}},
        JsonCase{"read", {"read", "--epc", "00000000", "--bank", "tid"}, 1},
        JsonCase{"read", {"read", "--bank", "flash"}, 2},
        JsonCase{"write", {"write", "--epc", kEpc, "--data", "1234"}},
        JsonCase{"write",
                 {"write", "--epc", kEpc, "--bank", "epc", "--addr", "2", "--data", kEpc + "1111"}},
        JsonCase{"write", {"write", "--uid", kUid, "--addr", "20", "--data", "CAFE"}},
        JsonCase{"write-epc", {"write-epc", "--any-tag", "--new", "1111222233334444"}},
        JsonCase{"write-epc", {"write-epc", "--epc", kEpc, "--new", "1111"}, 1},
        JsonCase{"erase", {"erase", "--epc", kEpc, "--words", "1"}},
        JsonCase{"lock", {"lock", "--epc", kEpc, "--area", "user", "--mode", "lock"}},
        JsonCase{"lock", {"lock", "--uid", kUid, "--addr", "30", "--check"}},
        JsonCase{"lock", {"lock", "--uid", kUid, "--addr", "30", "--yes"}},
        JsonCase{"kill", {"kill", "--epc", kKillable, "--password", "DEAD0002", "--yes"}},
        JsonCase{"kill", {"kill", "--epc", kKillable, "--password", "00000001", "--yes"}, 1},
        JsonCase{"buffer", {"buffer", "--inventory", "--count", "--read", "--clear"}},
        JsonCase{"frequencies", {"frequencies"}, 0, {}, false},
        JsonCase{"frequencies", {"frequencies", "--region", "7"}, 2, {}, false},
        JsonCase{"gpio", {"gpio", "--set", "0x05"}}, JsonCase{"relay", {"relay", "on"}},
        JsonCase{"history",
                 {"history", "--history", "/nonexistent/velmora-history.sqlite"},
                 1,
                 {},
                 false},
        JsonCase{"clock", {"clock"}}, JsonCase{"clock", {"clock", "--set", "2030-01-02 03:04:05"}},
        JsonCase{"calibrate", {"calibrate", "--offset"}}, JsonCase{"raw", {"raw", "21"}},
        JsonCase{"demo", {"demo"}, 0, {}, false},
        JsonCase{"write-epc",
                 {"write-epc", "--any-tag", "--new", "urn:epc:tag:sgtin-96:1.0614141.812345.6789"}},
        JsonCase{"epc",
                 {"epc", "decode", "3074257BF7194E4000001A85", "FF00", "30G4",
                  "3B0E0CF5E76C9047759AD00373DC7602E7200000"},
                 0,
                 {},
                 false},
        JsonCase{"epc", {"epc", "encode", "urn:epc:id:sgtin:0614141.812345.6789"}, 0, {}, false},
        JsonCase{"epc",
                 {"epc", "encode", "(00)106141412345678908", "--company-prefix-length", "7"},
                 0,
                 {},
                 false},
        JsonCase{"epc", {"epc", "encode", "urn:epc:id:sgtin:0614141.812345"}, 1, {}, false},
        JsonCase{"epc", {"epc", "encode", "(01)80614141123458(21)1"}, 2, {}, false},
        JsonCase{
            "epc", {"epc", "tid", "E28011002000123456789ABC", "E004010203040506"}, 0, {}, false}));

TEST(CliJsonShape, SingleAndWatchedInventoriesCarryTheSameFields) {
    SimServer sim(false);
    ASSERT_TRUE(sim.up());
    const auto single = JsonLines(sim.Run({"inventory", "--json"}).out);
    const auto watched = JsonLines(sim.Run({"inventory", "--rounds", "1", "--json"}).out);
    ASSERT_FALSE(single.empty());
    // The watched run prints the same reads and then one line of totals; this check also keeps
    // watched[i] in range below.
    ASSERT_EQ(watched.size(), single.size() + 1);  // and the totals
    for (std::size_t i = 0; i < single.size(); ++i) {
        // Only the field names are compared in full, as values such as the time differ between two
        // runs. The JSON library iterates an object in sorted key order, so the order in which the
        // tool prints the fields does not matter.
        std::vector<std::string> a, b;
        for (const auto& [key, value] : single[i].items())
            a.push_back(key);
        for (const auto& [key, value] : watched[i].items())
            b.push_back(key);
        EXPECT_EQ(a, b);
        // A single inventory counts as round 1, so a consumer can treat both forms alike.
        EXPECT_EQ(single[i]["round"], 1);
        EXPECT_EQ(single[i]["epc"], watched[i]["epc"]);
    }
    EXPECT_TRUE(watched.back().contains("totals"));
}

TEST(CliJsonShape, FrequenciesAreNumbersInMegahertz) {
    const auto lines = JsonLines(RunTool({"frequencies", "--region", "1", "--json"}).out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["region"], 1);
    ASSERT_EQ(lines[0]["channels"].size(), 20u);
    // The comparison fails if the frequency is a string. Both it and 924.875 are whole eighths,
    // which a double holds exactly, so no tolerance is needed.
    EXPECT_EQ(lines[0]["channels"][0], json({{"index", 0}, {"mhz", 920.125}}));
    // 20 channels 0.25 MHz apart end at 920.125 + 19 * 0.25 = 924.875.
    EXPECT_EQ(lines[0]["channels"][19]["mhz"], 924.875);
}

TEST(CliJsonShape, AnErrorIsAnObjectOnStdoutWithItsCodes) {
    SimServer sim(false);
    ASSERT_TRUE(sim.up());
    // The password given is not the one this tag accepts, so the request reaches the tag and is
    // refused there: hence exit status 1 and a code from the tag besides the reader's result.
    const Finished done = sim.Run({"write", "--epc", "E2003412013151111011A001", "--data", "1234",
                                   "--password", "11110000", "--json"});
    EXPECT_EQ(done.status, 1);
    const auto lines = JsonLines(done.out);
    ASSERT_EQ(lines.size(), 1u);
    // Refers into lines, which has to outlive it.
    const json& error = lines[0]["error"];
    EXPECT_EQ(error["command"], "write");
    // Both codes are JSON numbers, so 0xFC appears in the output as 252.
    EXPECT_EQ(error["result"], 0xFC);
    EXPECT_EQ(error["tag_error"], 0x02);
    EXPECT_THAT(error["message"].get<std::string>(), HasSubstr("wrong or missing access password"));
    // With --json the plain message still goes to stderr, for a person watching while stdout is
    // piped on.
    EXPECT_THAT(done.err, HasSubstr("velmora write: the tag refused"));  // and the line
}

}  // namespace
}  // namespace velmora::cli_testing
