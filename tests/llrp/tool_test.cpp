// `velmora llrp` as a user runs it: what it says about wrong options, a reader it cannot
// open and a port it cannot have, serving the simulated reader until Ctrl-C, and serving
// every reader of the gateway's configuration file that has an llrp address.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>

#include "codecs/llrp/protocol.h"
#include "tests/cli/tool_process.h"
#include "tests/llrp/llrp_client.h"
#include "tests/llrp/samples.h"

namespace velmora::llrp::testing {
namespace {

using cli_testing::Background;
using cli_testing::RunTool;

// Exit status 2 is for options that are missing, contradictory or malformed. Status 1 is for
// options that read well but name a reader or a file that cannot be opened.
TEST(LlrpTool, SaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"llrp"}, 2, "--reader URI, or use --sim"},
        {{"llrp", "--sim", "--reader", "sim:"}, 2, "--reader URI, or use --sim"},
        {{"llrp", "--sim", "--listen", "somewhere"}, 2, "HOST:PORT"},
        {{"llrp", "--reader", "tcp://127.0.0.1:1"}, 1, "cannot open the reader: tcp://127.0.0.1:1"},
        {{"llrp", "--reader", "nonsense:x"}, 1, "cannot open the reader: URI 'nonsense:x'"},
        {{"llrp", "--config", "/nonexistent/gateway.toml"}, 1, "/nonexistent/gateway.toml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto finished = RunTool(c.args);
        EXPECT_EQ(finished.status, c.status);
        // Only a part of the message is compared, so the wording around it may change.
        EXPECT_NE(finished.err.find(c.says), std::string::npos) << finished.err;
    }
}

TEST(LlrpTool, ServesTheSimulatedReaderUntilInterrupted) {
    Background tool({"llrp", "--sim", "--listen", "127.0.0.1:0"});
    const std::string first = tool.ReadLine();
    ASSERT_EQ(first.rfind("llrp 127.0.0.1:", 0), 0U) << first;
    const auto port = static_cast<std::uint16_t>(std::stoi(first.substr(first.rfind(':') + 1)));

    {
        Client client(port);
        // The connection event is the first message a client gets, so it must be taken before any
        // answer is read.
        ASSERT_EQ(client.ConnectionStatus(), connection::Success);
        ASSERT_TRUE(
            client.Send(Element::Message(msg::GetReaderCapabilities).Set("RequestedData", 0), 8));
        const auto answer = client.Next();
        ASSERT_TRUE(answer && answer->message);
        EXPECT_EQ(answer->header.type, msg::GetReaderCapabilitiesResponse);
        EXPECT_EQ(answer->message->Find(par::LLRPStatus)->Get("StatusCode"), status::Success);
        EXPECT_NE(answer->message->Find(par::GeneralDeviceCapabilities), nullptr);

        // The port is taken: a second endpoint says so.
        const auto second =
            RunTool({"llrp", "--sim", "--listen", "127.0.0.1:" + std::to_string(port)});
        // The first tool is still running and holds the port, which makes this a failure to start
        // (1) and not a mistake in the options (2).
        EXPECT_EQ(second.status, 1);
        EXPECT_NE(second.err.find("cannot listen"), std::string::npos) << second.err;
    }
    // The client went out of scope above, so its connection is closed by now. Status 0 shows that
    // an interrupt is a normal way to end.
    const auto finished = tool.Interrupt();
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_NE(finished.err.find("connected"), std::string::npos) << finished.err;
    // The simulated reader at a reader's own pace (timed rounds, wire speed), not memory speed.
    EXPECT_NE(finished.err.find("sim:?realistic=1 answers LLRP on"), std::string::npos)
        << finished.err;
}

std::string WriteConfig(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a tool is started on it. A second call with the same name overwrites the first
    // text.
    std::ofstream(path) << text;
    return path;
}

// Adds and enables an immediate ROSpec; the first report that carries tags.
std::optional<Decoded> FirstTagReport(Client& client) {
    // Both steps are needed, because samples::ROSpec makes a disabled spec. The answers to these
    // two requests are not checked here; the loop below reads past them.
    if (!client.Send(
            Element::Message(msg::AddROSpec)
                .Add(samples::ROSpec(1, static_cast<std::uint8_t>(StartTrigger::Immediate))),
            1) ||
        !client.Send(Element::Message(msg::EnableROSpec).Set("ROSpecID", 1), 2)) {
        return std::nullopt;
    }
    // Skips answers, events and reports without tags. Next waits up to 3 seconds for each message,
    // not for the loop as a whole, and its empty result ends the loop.
    while (auto message = client.Next()) {
        // A message can have a readable header and no decoded content, so the content is tested
        // before it is searched.
        if (message->header.type == msg::ROAccessReport && message->message &&
            message->message->Find(par::TagReportData) != nullptr) {
            return message;
        }
    }
    return std::nullopt;
}

TEST(LlrpTool, ServesEveryConfiguredReaderOnItsOwnPort) {
    // The gateway's own keys are read and left alone; a reader without llrp is not served.
    const std::string path = WriteConfig("llrp_two.toml", R"(
listen = "127.0.0.1:0"
[[readers]]
name = "door"
uri = "sim:?seed=1"
llrp = "127.0.0.1:0"
[[readers]]
name = "watched"
uri = "sim:?seed=3"
[[readers]]
name = "dock"
uri = "sim:?seed=2"
llrp = ":0"
)");
    Background tool({"llrp", "--config", path});
    std::map<std::string, std::uint16_t> ports;
    // Two lines for three readers, since "watched" has no llrp address. The lines are stored by
    // name, so they may come in either order.
    for (int i = 0; i < 2; ++i) {
        const std::string line = tool.ReadLine();
        const auto space = line.find(' ', 5);
        ASSERT_EQ(line.rfind("llrp ", 0), 0U) << line;
        ASSERT_NE(space, std::string::npos) << line;
        // Holds for "dock" as well: its address ":0" names no host and gets 127.0.0.1.
        EXPECT_EQ(line.compare(space + 1, 10, "127.0.0.1:"), 0) << line;
        ports[line.substr(5, space - 5)] =
            static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    }
    ASSERT_EQ(ports.size(), 2U);
    // Checked with count before the map is indexed, because operator[] would add a missing name
    // with port 0.
    ASSERT_EQ(ports.count("door") + ports.count("dock"), 2U);
    EXPECT_NE(ports["door"], ports["dock"]);

    // Both at once: each endpoint drives its own reader.
    Client door(ports["door"]);
    Client dock(ports["dock"]);
    // Both connections stay open together, which a single client slot shared by the two readers
    // would not allow.
    ASSERT_EQ(door.ConnectionStatus(), connection::Success);
    ASSERT_EQ(dock.ConnectionStatus(), connection::Success);
    for (Client* client : {&door, &dock}) {
        const auto report = FirstTagReport(*client);
        ASSERT_TRUE(report) << "no tag report";
        const Element* tag = report->message->Find(par::TagReportData);
        // Which form the EPC takes depends on its length, so either will do.
        EXPECT_TRUE(tag->Find(par::EPC96) != nullptr || tag->Find(par::EPCData) != nullptr);
    }
    const auto finished = tool.Interrupt();
    EXPECT_EQ(finished.status, 0) << finished.err;
    // Log lines start with the reader's name, so the two endpoints can be told apart in one
    // stream.
    EXPECT_NE(finished.err.find("door: client"), std::string::npos) << finished.err;
    EXPECT_NE(finished.err.find("dock: client"), std::string::npos) << finished.err;
}

TEST(LlrpTool, ConfigMistakesNameTheFileTheLineAndTheKey) {
    struct Case {
        const char* text;
        int status;
        const char* says;  // after the file's path
    };
    const Case cases[] = {
        {"[[readers]]\nuri = \"sim:\"\nllrp = 5084\n", 1, ":3: readers[0].llrp: must be a string"},
        {"[[readers]]\nuri = \"sim:\"\n\nllrp = \"127.0.0.1\"\n", 1,
         ":4: readers[0].llrp: '127.0.0.1' has no :PORT"},
        {"[[readers]]\nname = \"a\"\nuri = \"sim:\"\nllrp = \"127.0.0.1:99999\"\n", 1,
         ":4: readers[0].llrp: '99999' is not a port number"},
        {"[[readers]]\nuri = \"sim:\"\n", 2, " has an llrp address"},
        {"[[readers]]\nname = \"a\"\nuri = \"sim:\"\nllrp = \":0\"\n[[readers]]\nname = \"a\"\n"
         "uri = \"sim:\"\nllrp = \":0\"\n",
         1, ":6: readers[1].name: two readers are named 'a' (the other is readers[0] (line 2))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = WriteConfig("llrp_bad.toml", c.text);
        const auto finished = RunTool({"llrp", "--config", path});
        EXPECT_EQ(finished.status, c.status);
        // The path and the text are joined before the search, so the position must follow the file
        // name directly.
        EXPECT_NE(finished.err.find(path + c.says), std::string::npos) << finished.err;
    }
    // --config names the readers and their addresses itself.
    const std::string empty = WriteConfig("llrp_bad.toml", "");
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--sim"},
                                                  {"--reader", "sim:"},
                                                  {"--listen", "127.0.0.1:5084"}}) {
        std::vector<std::string> args{"llrp", "--config", empty};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto both = RunTool(args);
        EXPECT_EQ(both.status, 2) << extra.front();
        // Status 2 is also what a file without an llrp address gives, so only the text shows that
        // the extra option was refused.
        EXPECT_NE(both.err.find("leave out"), std::string::npos) << both.err;
    }
}

}  // namespace
}  // namespace velmora::llrp::testing
