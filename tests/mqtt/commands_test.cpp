// Command requests: each is checked before the gateway's operation sees it, runs once even when
// the broker delivers it twice, and is answered on the reply topic it may name.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

#include "gateway/mqtt/command_channel.h"

namespace velmora::gateway::mqtt {
namespace {

using nlohmann::json;

// The gateway's side: answers "echo" with the body it got, anything else 404, as the HTTP
// API would.
class EchoOperations : public CommandHandler {
  public:
    CommandReply Run(const std::string& operation, const std::string& body) override {
        const std::lock_guard lock(mutex);
        calls.push_back(operation + " " + body);
        if (operation != "echo") return {404, Problem(404, "Not found", "no such operation")};
        return {200, body};
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

class CommandChannelTest : public testing::Test {
  protected:
    CommandChannelTest()
        : channel(topics, operations, [this](std::string topic, std::string payload) {
              const std::lock_guard lock(mutex);
              replies.emplace_back(std::move(topic), json::parse(payload));
              arrived.notify_all();
          }) {}

    std::pair<std::string, json> NextReply() {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(
            arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !replies.empty(); }));
        if (replies.empty()) return {};
        auto reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    }

    Topics topics{"velmora", "gw"};
    EchoOperations operations;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<std::string, json>> replies;
    CommandChannel channel;
};

TEST_F(CommandChannelTest, RunsTheOperationAndAnswersOnTheReplyTopic) {
    channel.Receive("velmora/gw/cmd/echo",
                    R"({"id":"c-1","reply_to":"velmora/gw/reply/me","body":{"epc":"E200"}})",
                    false);
    auto [topic, reply] = NextReply();
    EXPECT_EQ(topic, "velmora/gw/reply/me");
    EXPECT_EQ(reply, json::parse(R"({"id":"c-1","operation":"echo","status":200,
                                     "body":{"epc":"E200"}})"));

    channel.Receive("velmora/gw/cmd/nothing", R"({"id":"c-2"})", false);
    std::tie(topic, reply) = NextReply();
    EXPECT_EQ(topic, "velmora/gw/reply/nothing");  // the default reply topic
    EXPECT_EQ(reply["status"], 404);
    EXPECT_EQ(reply["body"]["status"], 404);
}

TEST_F(CommandChannelTest, RefusesMalformedRequestsWithoutRunningThem) {
    struct Case {
        std::string payload;
        int status;
        const char* names;
    };
    const std::vector<Case> cases = {
        {"not json", 400, "not a JSON object"},
        {"[1,2]", 400, "not a JSON object"},
        {R"({"body":{}})", 400, "id: missing"},
        {R"({"id":7})", 400, "id:"},
        {R"({"id":""})", 400, "id:"},
        {R"({"id":"x","body":[1]})", 400, "body:"},
        {R"({"id":"x","reply_to":"elsewhere/topic"})", 400, "reply_to:"},
        {R"({"id":"x","reply_to":"velmora/gw/reply/#"})", 400, "reply_to:"},
        {R"({"id":"x","reply_to":"velmora/other/reply/a"})", 400, "reply_to:"},
        {R"({"id":"x","confirm":true})", 400, "confirm: unknown field"},
        {R"({"id":"x","body":")" + std::string(kMaxCommandBytes, 'a') + R"("})", 413, "at most"},
    };
    for (const auto& c : cases) {
        channel.Receive("velmora/gw/cmd/echo", c.payload, false);
        const auto [topic, reply] = NextReply();
        EXPECT_EQ(topic, "velmora/gw/reply/echo") << c.payload.substr(0, 60);
        EXPECT_EQ(reply["status"], c.status) << c.payload.substr(0, 60);
        EXPECT_NE(reply["body"]["detail"].get<std::string>().find(c.names), std::string::npos)
            << reply.dump();
    }
    const std::lock_guard lock(operations.mutex);
    EXPECT_TRUE(operations.calls.empty());
}

TEST_F(CommandChannelTest, ARedeliveredRequestRunsOnceAndARetainedOneNever) {
    const std::string request = R"({"id":"once","body":{"n":1}})";
    channel.Receive("velmora/gw/cmd/echo", request, false);
    const auto first = NextReply();
    channel.Receive("velmora/gw/cmd/echo", request, false);
    const auto again = NextReply();
    EXPECT_EQ(again, first);
    channel.Receive("velmora/gw/cmd/echo", R"({"id":"old"})", true);
    channel.Receive("velmora/gw/cmd/echo", R"({"id":"new"})", false);
    EXPECT_EQ(NextReply().second["id"], "new");
    const std::lock_guard lock(operations.mutex);
    EXPECT_EQ(operations.calls, (std::vector<std::string>{R"(echo {"n":1})", "echo {}"}));
}

}  // namespace
}  // namespace velmora::gateway::mqtt
