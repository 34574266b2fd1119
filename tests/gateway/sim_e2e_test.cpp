// The gateway on the reader API with simulated readers (`sim:`): the API end to end, a
// reader that is not there, and `velmora serve` as a process.
#ifdef VELMORA_GATEWAY_SIM_TESTS
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "../cli/tool_process.h"
#include "api_fixture.h"

namespace velmora::gateway::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Serves two simulated readers with different seeds beside one at a TCP address that the tests
// expect to refuse. The tests share the fixture's gateway object for direct state and use HTTP
// calls for what a client would see.
class SimApi : public ApiTest {
  protected:
    void SetUp() override {
        GatewayOptions options;
        InventorySettings inventory;
        inventory.gone_after_ms = 1000;
        options.readers = {{"sim1", "sim:?seed=1", inventory, true, {}},
                           {"sim2", "sim:?seed=2", inventory, true, {}},
                           {"absent", "tcp://127.0.0.1:1", inventory, true, {}}};
        options.reopen_initial_ms = 50;
        Serve({}, options, VelmoraReaderOpener());
        // Tests take tags[0] from a listing straight away, so both simulated readers must have a
        // tag first. A failed ASSERT here keeps the test body from running. The absent reader is
        // not waited for.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return gateway->Reader("sim1").tags_present > 0 &&
                       gateway->Reader("sim2").tags_present > 0;
            },
            5000));
    }
};

TEST_F(SimApi, SimulatedReadersInventoryAndAnswerTagOperations) {
    const Answer readers = Get("/api/v1/readers");
    ASSERT_EQ(readers.status, 200);
    EXPECT_EQ(readers.json["readers"][0]["state"], "connected");
    EXPECT_TRUE(readers.json["readers"][0]["info"].is_object());
    const Answer tags = Get("/api/v1/readers/sim1/tags?present=true");
    // The next line indexes the first tag, so an empty list has to end the test here.
    ASSERT_GT(tags.json["count"].get<int>(), 0);
    const std::string epc = tags.json["tags"][0]["epc"];

    const Answer tid = Post("/api/v1/readers/sim1/tags/read",
                            {{"tag", {{"epc", epc}}}, {"bank", "tid"}, {"words", 2}});
    ASSERT_EQ(tid.status, 200) << tid.body;
    // Two 16-bit words are 4 bytes, which is 8 hex digits.
    EXPECT_EQ(tid.json["data"].get<std::string>().size(), 8u);
    // The data is 8 hex digits, so the read of 2 words below covers exactly what was written.
    const Answer write = Post("/api/v1/readers/sim1/tags/write",
                              {{"tag", {{"epc", epc}}}, {"bank", "user"}, {"data", "C0FFEE42"}});
    ASSERT_EQ(write.status, 200) << write.body;
    const Answer user = Post("/api/v1/readers/sim1/tags/read",
                             {{"tag", {{"epc", epc}}}, {"bank", "user"}, {"words", 2}});
    EXPECT_EQ(user.json["data"], "C0FFEE42") << user.body;
    const Answer none =
        Post("/api/v1/readers/sim1/tags/read",
             {{"tag", {{"epc", "0000000000000000DEADBEEF"}}}, {"bank", "tid"}, {"words", 2}});
    // Integer division keeps the class of the status: 422 / 100 is 4, so any 4xx passes.
    EXPECT_EQ(none.status / 100, 4) << none.body;
    EXPECT_TRUE(none.json.contains("kind")) << none.body;

    const Answer changed = Call("PATCH", "/api/v1/readers/sim2/settings", R"({"power_dbm": 18})");
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(changed.json["info"]["power_dbm"], 18);
    // The text ends after the space before the value, because the count keeps moving while rounds
    // run.
    EXPECT_THAT(gateway->Metrics(), HasSubstr("velmora_gateway_rounds_total{reader=\"sim1\"} "));
    EXPECT_GT(Get("/api/v1/readers/sim1").json["rounds"].get<int>(), 0);
}

TEST_F(SimApi, AReaderThatIsNotThereIsOfflineAndRefusesCalls) {
    // SetUp does not wait for this reader, so its first failed attempt may still be under way.
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("absent").state == "offline"; }, 5000));
    const Answer absent = Get("/api/v1/readers/absent");
    EXPECT_EQ(absent.json["state"], "offline");
    EXPECT_FALSE(absent.json["error"].is_null());
    // This reader has listed no tag to name, so the request asks for any; the 503 is about the
    // reader, not about a tag.
    const Answer refused = Post("/api/v1/readers/absent/tags/read",
                                {{"tag", {{"any", true}}}, {"bank", "tid"}, {"words", 2}});
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(Get("/api/v1/readers/sim1").json["state"], "connected");
}

// Counters are totals: a stop and a start begin a new watch, and the rounds go on from there.
TEST_F(SimApi, CountersNeverGoBackAcrossAStopAndAStart) {
    // With at least 3 rounds counted, a counter that fell back to zero can be told from one that
    // went on.
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("sim1").counters.rounds >= 3; }, 5000));
    // The stop comes before the count is read: with rounds still running, the API's number and the
    // metric's could differ between the two calls.
    ASSERT_EQ(Post("/api/v1/readers/sim1/inventory/stop", json::object()).status, 200);
    const auto before = Get("/api/v1/readers/sim1").json["rounds"].get<std::uint64_t>();
    ASSERT_GE(before, 3u);
    const std::regex metric("velmora_gateway_rounds_total\\{reader=\"sim1\"\\} ([0-9]+)");
    // A missing metric gives 0, which cannot equal `before` (at least 3). The text is kept in a
    // local because the match points into it.
    auto metric_rounds = [&] {
        std::smatch match;
        const std::string text = gateway->Metrics();
        return std::regex_search(text, match, metric) ? std::stoull(match[1]) : 0ULL;
    };
    EXPECT_EQ(metric_rounds(), before);
    ASSERT_EQ(Post("/api/v1/readers/sim1/inventory/start", json::object()).status, 200);
    // Rounds may already have been added since the start, so the check is for no less, not for
    // equality.
    EXPECT_GE(Get("/api/v1/readers/sim1").json["rounds"].get<std::uint64_t>(), before);
    EXPECT_GE(metric_rounds(), before);
    // Not going back is not enough: a count that stood still would pass the checks above, so a
    // further round has to arrive.
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("sim1").counters.rounds > before; }, 5000));
}

// Every failing call reports its own detail, while the reader's watch runs rounds beside it.
TEST_F(SimApi, EachFailingCallCarriesItsOwnDetail) {
    int without = 0;
    // One call could get its detail right by luck of timing; 60 in a row give the running rounds
    // many chances to interfere. Misses are counted, not asserted, so a failure shows how many
    // there were.
    for (int i = 0; i < 60; ++i) {
        const Answer none =
            Post("/api/v1/readers/sim1/tags/read",
                 {{"tag", {{"epc", "0000000000000000DEADBEEF"}}}, {"bank", "tid"}, {"words", 2}});
        ASSERT_EQ(none.status, 422) << none.body;
        if (none.json["kind"] != "no_tag" || none.json["detail"].get<std::string>().empty() ||
            !none.json.contains("reader_status")) {
            ++without;
        }
    }
    EXPECT_EQ(without, 0);
    // A read past the end of the memory: the tag's error, in words for the user (no command
    // code, no password hint).
    const std::string epc = Get("/api/v1/readers/sim1/tags?present=true").json["tags"][0]["epc"];
    // The read asks for words 200 to 203. The tag is present and answers with an error, hence the
    // kind "tag" and not the "no_tag" of the calls above.
    const Answer overrun =
        Post("/api/v1/readers/sim1/tags/read",
             {{"tag", {{"epc", epc}}}, {"bank", "tid"}, {"address", 200}, {"words", 4}});
    ASSERT_EQ(overrun.status, 422) << overrun.body;
    EXPECT_EQ(overrun.json["kind"], "tag") << overrun.body;
    EXPECT_EQ(overrun.json["tag_error"], 3) << overrun.body;
    const std::string detail = overrun.json["detail"];
    EXPECT_EQ(detail.find("command 0x"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("password"), std::string::npos) << detail;
    EXPECT_NE(detail.find("address"), std::string::npos) << detail;
}

// Write EPC on the tag the caller picks, through the reader API on the simulated reader.
TEST_F(SimApi, WriteEpcOnTheNamedTagChangesThatTag) {
    // SetUp promises one tag on this reader, but the test needs a second one to show that it stays
    // as it was.
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("sim2").tags_present >= 2; }, 5000));
    const Answer tags = Get("/api/v1/readers/sim2/tags?present=true");
    ASSERT_GT(tags.json["count"].get<int>(), 1);
    const std::string epc = tags.json["tags"][0]["epc"];
    const std::string other = tags.json["tags"][1]["epc"];
    // Replaces the first 4 hex digits, which is one word, so the EPC keeps its length:
    // "300011112222" would become "AB1211112222".
    const std::string renamed = "AB12" + epc.substr(4);
    const Answer written =
        Post("/api/v1/readers/sim2/tags/write-epc", {{"tag", {{"epc", epc}}}, {"epc", renamed}});
    ASSERT_EQ(written.status, 200) << written.body;
    // Selecting by the new EPC already needs the write to have worked. In the EPC bank, words 0
    // and 1 hold the CRC and the PC, so the EPC starts at word 2; at 4 hex digits a word, 24
    // digits make 6 words.
    const Answer read =
        Post("/api/v1/readers/sim2/tags/read", {{"tag", {{"epc", renamed}}},
                                                {"bank", "epc"},
                                                {"address", 2},
                                                {"words", static_cast<int>(renamed.size() / 4)}});
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.json["data"], renamed);
    // The other tag still answers to its old EPC, so the write did not reach it.
    const Answer still = Post("/api/v1/readers/sim2/tags/read",
                              {{"tag", {{"epc", other}}}, {"bank", "tid"}, {"words", 2}});
    EXPECT_EQ(still.status, 200) << still.body;
}

// A reader that cannot be opened says why on stderr; a text that is no reader URI is a
// mistake on the command line (exit 2), before anything runs.
TEST(ServeTool, SaysWhyAReaderIsNotUpAndRefusesWhatIsNoUri) {
    // Port 0 lets the system choose a free port, so tests can run side by side; the address
    // printed on stdout tells which one it is.
    cli_testing::Background serve(
        {"serve", "--reader", "gone=tcp://127.0.0.1:1", "--listen", "127.0.0.1:0", "--no-history"});
    EXPECT_THAT(serve.ReadLine(10000), ::testing::StartsWith("http://127.0.0.1:"));
    // The first attempt and its message come when the gateway gets to them: wait for the line
    // (stderr is silent otherwise, so an empty read ends the wait).
    for (std::string line = serve.ReadErrorLine(30000);
         !line.empty() && line.find("; trying again") == std::string::npos;
         line = serve.ReadErrorLine(30000)) {
    }
    // The interrupt comes after the wait, since stopping earlier could end the process before its
    // first attempt had failed.
    const cli_testing::Finished done = serve.Interrupt();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_THAT(done.err, HasSubstr("velmora serve: reader gone (tcp://127.0.0.1:1) is not up: "));
    EXPECT_THAT(done.err, HasSubstr("refused"));
    EXPECT_THAT(done.err, HasSubstr("; trying again"));
    struct Case {
        const char* uri;
        const char* says;
    };
    // 99999 is above 65535, the highest TCP port. The last case has the name=uri form, and the
    // message must repeat the argument with its name.
    const Case cases[] = {{"foo:bar", "scheme 'foo' is not known"},
                          {"tcp://h:99999", "port '99999' is not a number 1-65535"},
                          {"door=serial:", "serial:"}};
    for (const Case& c : cases) {
        // The tool is run to its end here, not in the background, as a refusal must make it exit
        // by itself.
        const auto refused = cli_testing::RunTool({"serve", "--reader", c.uri});
        EXPECT_EQ(refused.status, 2) << c.uri;
        EXPECT_THAT(refused.err, HasSubstr(std::string("--reader ") + c.uri)) << refused.err;
        EXPECT_THAT(refused.err, HasSubstr(c.says)) << refused.err;
    }
}

TEST(ServeTool, ServesSimulatedReadersUntilInterrupted) {
    cli_testing::Background serve(
        {"serve", "--sim", "2", "--listen", "127.0.0.1:0", "--no-history"});
    const std::string url = serve.ReadLine(10000);
    ASSERT_THAT(url, ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/"));
    httplib::Client client("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
    bool tags = false;
    for (int i = 0; i < 300 && !tags; ++i) {  // up to 30 s for the first read on a busy machine
        const auto answer = client.Get("/api/v1/tags?present=true");
        // A request that failed has no response to look into, so `answer` is tested before its
        // status and body.
        tags = answer && answer->status == 200 && json::parse(answer->body)["count"].get<int>() > 0;
        if (!tags) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(tags);
    // The built-in dock-door scenario, by name: no path of a source tree in the URI.
    const auto readers = client.Get("/api/v1/readers");
    ASSERT_TRUE(readers);
    EXPECT_EQ(json::parse(readers->body)["readers"][0]["uri"], "sim:?seed=1&scenario=dock_door");
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_THAT(page->body, HasSubstr("<title>Velmora gateway</title>"));
    // An interrupt is the normal way to stop the server, so it has to end with status 0.
    const cli_testing::Finished done = serve.Interrupt();
    EXPECT_EQ(done.status, 0) << done.err;
}

TEST(ServeTool, ASecondServeOnAnAddressInUseIsRefused) {
    cli_testing::Background first(
        {"serve", "--sim", "1", "--listen", "127.0.0.1:0", "--no-history"});
    // The address is printed once the server is up, so waiting for it makes sure the first process
    // holds the port before the second one tries.
    const std::string url = first.ReadLine(10000);
    ASSERT_THAT(url, ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/"));
    const std::string address = url.substr(7, url.size() - 8);
    const cli_testing::Finished second =
        cli_testing::RunTool({"serve", "--sim", "1", "--listen", address, "--no-history"});
    // An address in use is a failure while starting, with status 1; mistakes in the arguments give
    // 2.
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.err, HasSubstr("address in use"));
    // The refused second process must leave the first one running and able to stop in the normal
    // way.
    EXPECT_EQ(first.Interrupt().status, 0);
}

TEST(ServeTool, RefusesToServeBeyondLoopbackWithoutAGoodToken) {
    auto no_token = cli_testing::RunTool({"serve", "--sim", "--listen", "0.0.0.0:0"});
    EXPECT_EQ(no_token.status, 1);
    EXPECT_THAT(no_token.err, HasSubstr("give a token"));
    const std::string file = ::testing::TempDir() + "/serve-token";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the tool reads it. "short" has 5 characters, below the 16 required.
    std::ofstream(file) << "short\n";
    auto weak =
        cli_testing::RunTool({"serve", "--sim", "--listen", "0.0.0.0:0", "--token-file", file});
    EXPECT_EQ(weak.status, 1);
    EXPECT_THAT(weak.err, HasSubstr("at least 16 characters"));
    auto usage = cli_testing::RunTool({"serve"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_THAT(usage.err, HasSubstr("no reader"));
    // The file holds no scenario, yet the message is about the pair of options: the combination is
    // refused whatever the file says.
    auto stray = cli_testing::RunTool({"serve", "--reader", "sim:", "--scenario", file});
    EXPECT_EQ(stray.status, 2);
    EXPECT_THAT(stray.err, HasSubstr("--scenario goes with --sim"));
}

// A reader with an llrp address is `velmora llrp --config`'s: the gateway leaves it alone,
// so that the two do not compete for one reader's inventories.
TEST(ServeTool, LeavesReadersWithAnLlrpAddressToTheLlrpEndpoint) {
    const std::string path = ::testing::TempDir() + "/serve-llrp.toml";
    // Two readers that differ in the llrp line, so the one left in the list shows what the choice
    // was made on.
    std::ofstream(path) << "[[readers]]\nname = \"door\"\nuri = \"sim:?seed=1\"\n"
                           "llrp = \"127.0.0.1:5084\"\n"
                           "[[readers]]\nname = \"shelf\"\nuri = \"sim:?seed=2\"\n";
    cli_testing::Background serve(
        {"serve", "--config", path, "--listen", "127.0.0.1:0", "--no-history"});
    const std::string url = serve.ReadLine(10000);
    ASSERT_THAT(url, ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/"));
    httplib::Client client("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
    const auto readers = client.Get("/api/v1/readers");
    ASSERT_TRUE(readers);
    const json list = json::parse(readers->body)["readers"];
    // The size is checked before the first element is used; the body is printed to show which
    // readers were listed.
    ASSERT_EQ(list.size(), 1u) << readers->body;
    EXPECT_EQ(list[0]["name"], "shelf");
    const cli_testing::Finished done = serve.Interrupt();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_THAT(done.err, HasSubstr("leaving reader door to `velmora llrp --config " + path));

    // Opening the file again empties it, so its one remaining reader has an llrp address and
    // nothing is left to serve.
    std::ofstream(path) << "[[readers]]\nuri = \"sim:\"\nllrp = \":5084\"\n";
    const auto none = cli_testing::RunTool({"serve", "--config", path});
    EXPECT_EQ(none.status, 2);
    EXPECT_THAT(none.err, HasSubstr("every reader in " + path + " has an llrp address"));
    // Readers on the command line take the place of the file's: nothing is left out.
    cli_testing::Background sim(
        {"serve", "--config", path, "--sim", "--listen", "127.0.0.1:0", "--no-history"});
    EXPECT_THAT(sim.ReadLine(10000), ::testing::StartsWith("http://127.0.0.1:"));
    EXPECT_EQ(sim.Interrupt().status, 0);
}

}  // namespace
}  // namespace velmora::gateway::testing
#endif
