// velmora epc: decoding lines from standard input as they come (blank lines, spaces, either
// case, a last line without a newline, lines past the read block), encoding, and the TID.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

using ::testing::HasSubstr;

// Runs `velmora epc decode ARGS < input` through the shell and gives its stdout.
std::string DecodeStdin(const std::string& input, const std::string& args = "") {
    // The file has to live until pclose returns, because the shell opens it by path and the object
    // removes it when it goes out of scope.
    const TempFile file(input);
    // The path is in single quotes, so spaces in it do no harm, while args is left bare for the
    // shell to split into several options. Only stdin is redirected, so what the tool says on
    // stderr stays out of the result.
    const std::string command =
        std::string(VELMORA_TOOL_PATH) + " epc decode " + args + " < '" + file.path() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[65536];
    std::size_t got;
    // Reads until the tool closes its end. Draining before pclose matters, as a tool with more
    // output than the pipe holds would block while pclose waits for it.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    // A wait status of 0 means a normal exit with code 0, so inputs holding lines that are no EPC
    // must still succeed.
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

TEST(CliEpc, DecodesStandardInputLineByLine) {
    // Five input lines, one of them blank, give four results.
    const std::string out = DecodeStdin(
        "3074257BF7194E4000001A85\n\n  3174257bf4499602d2000000  \r\nFF00\n"
        "3B0E0CF5E76C9047759AD00373DC7602E7200000");
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    ASSERT_EQ(all.size(), 4u) << out;
    // The item reference's first digit moves to the front of the GTIN: 8, then 0614141, then
    // 12345, then check digit 8 make 80614141123458.
    EXPECT_EQ(all[0],
              "3074257BF7194E4000001A85  urn:epc:id:sgtin:0614141.812345.6789  "
              "(01)80614141123458(21)6789");
    // The hex comes back in the case it was given, without the spaces and carriage return around
    // it.
    EXPECT_EQ(all[1],
              "3174257bf4499602d2000000  urn:epc:id:sscc:0614141.1234567890  "
              "(00)106141412345678908");
    // A line that cannot be decoded is reported in its place on stdout, and the line after it is
    // still decoded.
    EXPECT_EQ(all[2], "FF00  not a GS1 EPC: header 0xFF names no EPC scheme");
    EXPECT_EQ(all[3],
              "3B0E0CF5E76C9047759AD00373DC7602E7200000  urn:epc:id:adi:35962.PQ7VZ4.M37GXB92");
}

TEST(CliEpc, ManyLinesAcrossReadBlocksWithJson) {
    // More than one read block (1 MiB) of lines: every one comes out, in order.
    std::string input;
    const int count = 60000;
    for (int i = 0; i < count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "30%022X\n", i);
        input += line;
    }
    const std::string out = DecodeStdin(input, "--json --base https://example.com");
    EXPECT_EQ(SchemaProblems("epc", out), "");
    const auto lines = JsonLines(out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
    // Samples lie on both sides of the block boundary; a line lost or doubled before one would
    // shift its hex.
    for (int i : {0, 1, count / 2, count - 1}) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "30%022X", i);
        EXPECT_EQ(lines[static_cast<std::size_t>(i)]["hex"], hex);
    }
    // 30 00.. is an sgtin-96 with filter 0, partition 0 and serial i.
    EXPECT_EQ(lines[5]["scheme"], "sgtin-96");
    EXPECT_EQ(lines[5]["serial"], "5");
    EXPECT_THAT(lines[5]["digital_link"].get<std::string>(), HasSubstr("https://example.com/01/"));
}

TEST(CliEpc, EncodeAndItsRefusals) {
    Finished done =
        RunTool({"epc", "encode", "urn:epc:id:sgtin:0614141.812345.6789", "--filter", "3"});
    EXPECT_EQ(done.status, 0) << done.err;
    // After header 30, the bits of 74 start with 011 (filter 3) and 101 (partition 5, a company
    // prefix of 7 digits).
    EXPECT_EQ(done.out, "3074257BF7194E4000001A85\n");
    // A Digital Link does not show where the company prefix ends, so its length is given to reach
    // the same 96 bits.
    done = RunTool({"epc", "encode", "https://id.gs1.org/01/80614141123458/21/6789",
                    "--company-prefix-length", "7", "--filter", "3"});
    EXPECT_EQ(done.out, "3074257BF7194E4000001A85\n") << done.err;
    // An sgtin-96 serial is stored as a number, which would lose the zeros of 007. That is a
    // failed encoding (1), while an unknown scheme name is a usage error (2).
    done =
        RunTool({"epc", "encode", "urn:epc:id:sgtin:0614141.812345.007", "--scheme", "sgtin-96"});
    EXPECT_EQ(done.status, 1);
    EXPECT_THAT(done.err, HasSubstr("leading zeros"));
    done = RunTool({"epc", "encode", "urn:epc:id:sgtin:0614141.812345.7", "--scheme", "sgtin-97"});
    EXPECT_EQ(done.status, 2);
    EXPECT_THAT(done.err, HasSubstr("--scheme"));
    done = RunTool({"epc", "tid", "E28011002000123456789ABC"});
    EXPECT_THAT(done.out, HasSubstr("Impinj"));
    EXPECT_THAT(done.out, HasSubstr("serial 123456789ABC"));
}

TEST(CliEpc, InventoryShowsTheIdentityBesideTheHex) {
    SimServer sim(false);
    ASSERT_TRUE(sim.up());
    const Finished text = sim.Run({"inventory"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The sample tags hold one SGTIN-96.
    EXPECT_THAT(text.out, HasSubstr("3034257BF400B7800004CB2F"));
    EXPECT_THAT(text.out, HasSubstr("gtin 00614141007349 serial 314159"));
    const Finished json = sim.Run({"inventory", "--json"});
    bool found = false;
    for (const auto& line : JsonLines(json.out)) {
        // The default "" lets lines without an epc field pass by; found then keeps the test from
        // succeeding when no line matched.
        if (line.value("epc", "") != "3034257BF400B7800004CB2F") continue;
        found = true;
        EXPECT_EQ(line["pure_uri"], "urn:epc:id:sgtin:0614141.000734.314159");
        EXPECT_EQ(line["gtin"], "00614141007349");
    }
    EXPECT_TRUE(found) << json.out;
}

}  // namespace
}  // namespace velmora::cli_testing
