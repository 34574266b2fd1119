// --reader URI: a reader named by its reader-API URI, one of each kind (the simulated reader in
// the tool's own process, TCP and a serial pty to `velmora sim`), malformed URIs, and
// `inventory --watch` over several readers with a reader column.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A set, so it compares equal to the EPCs a test has seen whatever their order and however often
// each tag was read.
std::set<std::string> AnsweringEpcs() {
    std::set<std::string> epcs;
    for (const SampleTag& tag : AnsweringGen2Tags())
        epcs.insert(tag.epc);
    return epcs;
}

// The URI that reaches a `velmora sim` by the connection options it prints.
std::string UriOf(const SimServer& sim) {
    // Relies on the option name coming first and its value second. at() throws on a shorter list,
    // so the tests assert up() before they call this.
    const auto& connection = sim.connection();
    if (connection.at(0) == "--tcp") return "tcp://" + connection.at(1);
    // Any option other than --tcp is taken to name a serial device. The baud rate and address go
    // into the query because --baud and --address are refused beside --reader; 0xFF reaches the
    // reader whatever its own address is.
    return "serial:" + connection.at(1) + "?baud=57600&address=0xFF";
}

TEST(CliReader, EveryKindOfUriReachesItsReader) {
    const SimServer pty(false);
    const SimServer tcp(true);
    ASSERT_TRUE(pty.up());
    ASSERT_TRUE(tcp.up());
    // "sim:" needs no server, while the other two are served by the processes started above. The
    // first element is spelled std::string because a bare literal beside two strings would leave
    // the list without one element type to deduce.
    for (const std::string& uri : {std::string("sim:"), UriOf(tcp), UriOf(pty)}) {
        SCOPED_TRACE(uri);
        const Finished done = RunTool({"--reader", uri, "inventory", "--json"});
        ASSERT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(SchemaProblems("inventory", done.out), "");
        std::set<std::string> seen;
        for (const json& line : JsonLines(done.out)) {
            EXPECT_FALSE(line.contains("reader"));  // one reader: no reader field
            seen.insert(line["epc"].get<std::string>());
        }
        EXPECT_EQ(seen, AnsweringEpcs());
        // The other commands take it too, with what the reader reports.
        const Finished info = RunTool({"--reader", uri, "info"});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_THAT(info.out, HasSubstr("\nfirmware     3.1\n"));
    }
}

TEST(CliReader, AMalformedUriIsOneLineNamingTheWrongPart) {
    // Each URI has one wrong part, and its text must be found in the message: 99999 is above the
    // highest port, 65535, and 300 does not fit in an address byte, which ends at 255.
    const std::map<std::string, std::string> cases = {
        {"tcp://", "the host is missing"},
        {"serial:", "the device is missing"},
        {"ftp://127.0.0.1:6000", "scheme 'ftp' is not known"},
        {"tcp://127.0.0.1:99999", "port '99999'"},
        {"sim:?bogus=1", "unknown option \"bogus\""},
        {"tcp://127.0.0.1:6000?address=300", "query key 'address': '300'"},
    };
    for (const auto& [uri, part] : cases) {
        SCOPED_TRACE(uri);
        const Finished done = RunTool({"--reader", uri, "info"});
        EXPECT_EQ(done.status, 2);
        // MatchesRegex has to match the whole of stderr, so with [^\n]* before the one newline a
        // second line fails the test.
        EXPECT_THAT(done.err, MatchesRegex("velmora info: --reader: [^\n]*\n"));
        EXPECT_THAT(done.err, HasSubstr(part));
        EXPECT_EQ(done.out, "");
    }
}

TEST(CliReader, NamesOneReaderOneWayAndSeveralOnlyForRepeatedInventories) {
    const Finished both = RunTool({"--reader", "sim:", "--sim", "info"});
    EXPECT_EQ(both.status, 2);
    EXPECT_THAT(both.err, HasSubstr("name one reader"));
    // A URI's own query says the baud rate and address: the options would be lost on it.
    for (const char* option : {"--baud", "--address"}) {
        // option is a const char*, so the literal is wrapped in std::string to compare text and
        // not pointers: --baud is given 9600 and --address 5.
        const Finished done = RunTool(
            {"--reader", "sim:", option, option == std::string("--baud") ? "9600" : "5", "info"});
        EXPECT_EQ(done.status, 2);
        EXPECT_THAT(done.err, HasSubstr("a URI carries its own baud rate and address"));
    }
    // Naming the same URI twice still counts as several readers. A plain inventory, with neither
    // --rounds nor --watch, is refused just as info is.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--reader", "sim:", "--reader", "sim:", "info"},
          std::vector<std::string>{"--reader", "sim:", "--reader", "sim:", "inventory"}}) {
        const Finished done = RunTool(args);
        EXPECT_EQ(done.status, 2);
        EXPECT_THAT(done.err, MatchesRegex("velmora [a-z]+: --reader: [^\n]*several[^\n]*\n"));
    }
}

TEST(CliReader, WatchingTwoReadersShowsEachReadersTagsWithItsName) {
    const SimServer pty(false);
    const SimServer tcp(true);
    ASSERT_TRUE(pty.up());
    ASSERT_TRUE(tcp.up());
    const std::string a = UriOf(pty), b = UriOf(tcp);

    const Finished json_run =
        RunTool({"--reader", a, "--reader", b, "inventory", "--rounds", "2", "--json"});
    ASSERT_EQ(json_run.status, 0) << json_run.err;
    EXPECT_EQ(SchemaProblems("inventory", json_run.out), "");
    std::map<std::string, std::set<std::string>> by_reader;
    std::map<std::string, int> last_round;
    for (const json& line : JsonLines(json_run.out)) {
        // The totals line is no tag read, so it is checked and skipped before the per-reader
        // fields are looked up. Its rounds are summed over the readers: 2 readers x 2 rounds = 4.
        if (line.contains("totals")) {
            EXPECT_EQ(line["totals"]["rounds"], 4);  // two rounds on each reader
            EXPECT_EQ(line["totals"]["errors"], 0);
            continue;
        }
        const std::string reader = line.at("reader");
        by_reader[reader].insert(line["epc"].get<std::string>());
        // A reader's entry starts at 0 on first use. Keeping the maximum makes the result
        // independent of how the two readers' lines interleave.
        last_round[reader] = std::max(last_round[reader], line["round"].get<int>());
    }
    EXPECT_EQ(by_reader[a], AnsweringEpcs());
    EXPECT_EQ(by_reader[b], AnsweringEpcs());
    // The lookups above insert a key that is missing, so it is their comparisons that notice a
    // silent reader; this one catches lines under a third name.
    EXPECT_EQ(by_reader.size(), 2u);
    EXPECT_EQ(last_round[a], 2);  // rounds count per reader
    EXPECT_EQ(last_round[b], 2);

    const Finished text = RunTool({"--reader", a, "--reader", b, "inventory", "--rounds", "1"});
    ASSERT_EQ(text.status, 0) << text.err;
    // Copied, not bound by reference to the element: the temporary set is gone at the end of this
    // statement.
    const std::string epc = *AnsweringEpcs().begin();
    // Not a terminal: one line per read, "TIME READER EPC RSSI".
    for (const std::string& uri : {a, b}) {
        EXPECT_THAT(text.out, HasSubstr(" " + uri + " " + epc + " ")) << uri;
    }
    // Both simulated readers hold the same sample tags, and a tag counts once for each reader that
    // saw it, hence twice the number of EPCs.
    EXPECT_THAT(text.out, HasSubstr(std::to_string(2 * AnsweringEpcs().size()) +
                                    " distinct tags (by reader)"));
}

// A round over antennas 1 and 2 at a reader's pace: each read's JSON line has the antenna
// mask of the frame it came in (the sample tag at antenna 2: 2, the others 1).
TEST(CliReader, EachReadSaysTheAntennaItWasReadOn) {
    const Finished run =
        RunTool({"--reader", "sim:?realistic=1", "inventory", "--antenna", "0x03", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SchemaProblems("inventory", run.out), "");
    std::size_t reads = 0;
    for (const json& line : JsonLines(run.out)) {
        if (!line.contains("epc")) continue;
        ++reads;
        const int expected = line["epc"] == "E2003412013858881088A008" ? 2 : 1;
        EXPECT_EQ(line["antenna_mask"], expected) << line.dump();
    }
    EXPECT_GT(reads, 10u);
}

TEST(CliReader, OneWatchedReaderLostGoesOnWhileTheOtherKeepsReading) {
    const SimServer pty(false);
    // Held by pointer so the test can end this server midway with reset() and later start another
    // in its place.
    auto tcp = std::make_unique<SimServer>(true);
    ASSERT_TRUE(pty.up());
    ASSERT_TRUE(tcp->up());
    const int port = tcp->port();
    const std::string a = UriOf(pty), b = UriOf(*tcp);
    Background watch(
        {"--reader", a, "--reader", b, "inventory", "--watch", "--json", "--interval", "50"});
    std::set<std::string> readers;
    // Both readers must have printed before b is taken away; otherwise b could be lost before the
    // watch had ever reached it.
    while (readers.size() < 2) {
        const std::string text = watch.ReadLine(15000);
        ASSERT_FALSE(text.empty()) << "the watch stopped printing";
        readers.insert(json::parse(text).value("reader", ""));
    }

    tcp.reset();  // reader b goes away...
    // ...and reader a reads on while b's rounds fail.
    bool b_failed = false;
    int a_reads_after = 0;
    // Reads of a count only once a failed round of b has been seen, so lines printed before the
    // loss cannot satisfy the test. The line limit ends the loop if b never fails.
    for (int line = 0; line < 100000 && a_reads_after < 40; ++line) {
        const std::string text = watch.ReadLine(15000);
        ASSERT_FALSE(text.empty()) << "the watch stopped printing";
        const json parsed = json::parse(text);
        if (parsed.value("reader", "") == b && parsed.contains("error")) b_failed = true;
        if (b_failed && parsed.value("reader", "") == a && parsed.contains("epc")) ++a_reads_after;
    }
    EXPECT_TRUE(b_failed);
    EXPECT_EQ(a_reads_after, 40);

    // The running watch still holds b's old URI, so the new server has to listen on the port saved
    // before the reset.
    tcp = std::make_unique<SimServer>(true, std::vector<std::string>{}, port);  // b is back
    ASSERT_TRUE(tcp->up());
    bool b_back = false;
    // The loop above has already read past b's first failed round, so an EPC from b here was read
    // after its return.
    for (int line = 0; line < 100000 && !b_back; ++line) {
        const std::string text = watch.ReadLine(15000);
        ASSERT_FALSE(text.empty()) << "the watch stopped printing";
        const json parsed = json::parse(text);
        b_back = parsed.value("reader", "") == b && parsed.contains("epc");
    }
    EXPECT_TRUE(b_back);
    const Finished done = watch.Interrupt();
    EXPECT_EQ(done.status, 1);  // b's rounds failed
    EXPECT_THAT(done.err, HasSubstr("velmora inventory: reconnecting to " + b.substr(6)));
    EXPECT_THAT(done.err, HasSubstr("velmora inventory: reconnected to " + b.substr(6)));
}

}  // namespace
}  // namespace velmora::cli_testing
