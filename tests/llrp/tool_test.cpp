// `velmora llrp` as a user runs it: what it says about wrong options, a reader it cannot
// open and a port it cannot have, and serving the simulated reader until Ctrl-C.
#include <gtest/gtest.h>

#include <csignal>

#include "gateway/llrp/protocol.h"
#include "tests/cli/tool_process.h"
#include "tests/llrp/llrp_client.h"

namespace velmora::llrp::testing {
namespace {

using cli_testing::Background;
using cli_testing::RunTool;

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto finished = RunTool(c.args);
        EXPECT_EQ(finished.status, c.status);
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
        EXPECT_EQ(second.status, 1);
        EXPECT_NE(second.err.find("cannot listen"), std::string::npos) << second.err;
    }
    const auto finished = tool.Interrupt();
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_NE(finished.err.find("connected"), std::string::npos) << finished.err;
}

}  // namespace
}  // namespace velmora::llrp::testing
