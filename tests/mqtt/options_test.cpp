// The options' checks and the topic names: what a user types becomes a broker address and a
// topic tree, or one line naming the option at fault.
#include <gtest/gtest.h>

#include <fstream>

#include "gateway/mqtt/cli_options.h"
#include "gateway/mqtt/options.h"
#include "gateway/mqtt/topics.h"
#include "tests/mqtt/broker.h"

namespace velmora::gateway::mqtt {
namespace {

TEST(BrokerUrl, ParsesHostsAndPorts) {
    struct Case {
        const char* url;
        bool tls;
        const char* host;
        int port;
    };
    for (const Case& c : {Case{"mqtt://broker", false, "broker", 1883},
                          Case{"mqtt://broker:1884/", false, "broker", 1884},
                          Case{"mqtts://broker.example.org", true, "broker.example.org", 8883},
                          Case{"mqtts://10.0.0.1:9999", true, "10.0.0.1", 9999},
                          Case{"mqtt://[::1]:1883", false, "::1", 1883},
                          Case{"mqtt://[fe80::1]", false, "fe80::1", 1883}}) {
        const BrokerAddress address = ParseBrokerUrl(c.url);
        EXPECT_EQ(address.tls, c.tls) << c.url;
        EXPECT_EQ(address.host, c.host) << c.url;
        EXPECT_EQ(address.port, c.port) << c.url;
    }
    EXPECT_EQ(ParseBrokerUrl("mqtt://[::1]:1883").Text(), "mqtt://[::1]:1883");
}

TEST(BrokerUrl, RefusesWhatIsNotAnAddress) {
    struct Case {
        const char* url;
        const char* says;
    };
    for (const Case& c :
         {Case{"tcp://broker:1883", "mqtt://host"}, Case{"broker:1883", "mqtt://host"},
          Case{"mqtt://user:secret@broker", "no user name or password"},
          Case{"mqtt://broker:0", "port"}, Case{"mqtt://broker:70000", "port"},
          Case{"mqtt://broker:12ab", "port"}, Case{"mqtt://broker/topic", "no path"},
          Case{"mqtt://:1883", "host"}, Case{"mqtt://[::1", "']'"},
          Case{"mqtt://bro ker", "host"}}) {
        try {
            ParseBrokerUrl(c.url);
            ADD_FAILURE() << c.url << " was taken";
        } catch (const OptionError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
                << c.url << ": " << error.what();
            // A password in a refused URL must not be echoed back into a log.
            EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
        }
    }
}

TEST(Resolve, FillsDefaultsAndReadsThePasswordFile) {
    test::TempDir dir;
    const std::string file = dir.path() + "/password";
    std::ofstream(file) << "s3cret\nsecond line ignored\n";
    PublisherOptions options;
    options.url = "mqtt://127.0.0.1";
    options.username = "gw";
    options.password_file = file;
    const Settings settings = Resolve(options);
    EXPECT_EQ(settings.password, "s3cret");
    EXPECT_TRUE(ValidId(settings.gateway_id)) << settings.gateway_id;
    EXPECT_EQ(settings.gateway_id, DefaultGatewayId());
    EXPECT_EQ(settings.client_id, "velmora-" + settings.gateway_id);
    EXPECT_EQ(settings.prefix, "velmora");
}

TEST(Resolve, NamesTheOptionAtFault) {
    test::TempDir dir;
    const std::string empty = dir.path() + "/empty";
    std::ofstream(empty) << "\n";
    struct Case {
        std::function<void(PublisherOptions&)> change;
        const char* says;
    };
    const std::vector<Case> cases = {
        {[](PublisherOptions& o) { o.password_file = "/nonexistent"; }, "needs --mqtt-user"},
        {[](PublisherOptions& o) {
             o.username = "u";
             o.password_file = "/nonexistent/password";
         },
         "--mqtt-password-file /nonexistent/password: cannot be read"},
        {[&](PublisherOptions& o) {
             o.username = "u";
             o.password_file = empty;
         },
         "first line is empty"},
        {[](PublisherOptions& o) { o.ca_file = "/etc/hostname"; }, "--mqtt-ca is for mqtts://"},
        {[](PublisherOptions& o) {
             o.url = "mqtts://127.0.0.1";
             o.ca_file = "/nonexistent.pem";
         },
         "--mqtt-ca /nonexistent.pem: cannot be read"},
        {[](PublisherOptions& o) { o.gateway_id = "door/1"; }, "--mqtt-gateway-id"},
        {[](PublisherOptions& o) { o.gateway_id = "door+"; }, "--mqtt-gateway-id"},
        {[](PublisherOptions& o) { o.client_id = std::string(65, 'c'); }, "--mqtt-client-id"},
        {[](PublisherOptions& o) { o.prefix = "site/#"; }, "--mqtt-prefix"},
        {[](PublisherOptions& o) { o.prefix = "/velmora"; }, "--mqtt-prefix"},
        {[](PublisherOptions& o) { o.prefix = "a//b"; }, "--mqtt-prefix"},
        {[](PublisherOptions& o) { o.queue_events = 0; }, "--mqtt-queue-events"},
        {[](PublisherOptions& o) { o.queue_bytes = 100; }, "--mqtt-queue-bytes"},
        {[](PublisherOptions& o) { o.spool_bytes = 1000; }, "--mqtt-spool-bytes"},
    };
    for (const auto& c : cases) {
        PublisherOptions options;
        options.url = "mqtt://127.0.0.1";
        c.change(options);
        try {
            Resolve(options);
            ADD_FAILURE() << "taken; expected: " << c.says;
        } catch (const OptionError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

TEST(CommandLine, WinsOverTheConfigurationFileOnlyWhereGiven) {
    CLI::App app;
    MqttCommandLine line;
    AddMqttOptions(app, line);
    app.parse("--mqtt-commands --mqtt-queue-events 7 --mqtt mqtt://cli", false);
    PublisherOptions from_file;
    from_file.url = "mqtt://file";
    from_file.prefix = "site/a";
    from_file.spool_dir = "/var/spool/velmora";
    line.Apply(from_file);
    EXPECT_EQ(from_file.url, "mqtt://cli");
    EXPECT_EQ(from_file.queue_events, 7u);
    EXPECT_TRUE(from_file.commands);
    EXPECT_EQ(from_file.prefix, "site/a");
    EXPECT_EQ(from_file.spool_dir, "/var/spool/velmora");
    EXPECT_EQ(from_file.queue_bytes, PublisherOptions{}.queue_bytes);
}

TEST(Topics, EveryReaderNameStaysOneLevelOfItsGateway) {
    const Topics topics("site/a", "door-1");
    EXPECT_EQ(topics.Events("dock"), "site/a/door-1/dock/events");
    EXPECT_EQ(topics.ReaderState("dock"), "site/a/door-1/dock/state");
    EXPECT_EQ(topics.GatewayState(), "site/a/door-1/state");
    EXPECT_EQ(topics.Events("a/b"), "site/a/door-1/a%2Fb/events");
    EXPECT_EQ(topics.Events("#"), "site/a/door-1/%23/events");
    EXPECT_EQ(topics.Events("+x"), "site/a/door-1/%2Bx/events");
    EXPECT_EQ(topics.Events("50%"), "site/a/door-1/50%25/events");
    EXPECT_EQ(topics.Events(std::string("a\nb")), "site/a/door-1/a%0Ab/events");
    EXPECT_EQ(TopicLevel("Tür 1"), "Tür 1");  // UTF-8 and spaces are fine in a topic
}

TEST(Topics, CommandsAndRepliesStayInTheGatewaysTree) {
    const Topics topics("velmora", "gw");
    EXPECT_EQ(topics.CommandFilter(), "velmora/gw/cmd/+");
    EXPECT_EQ(topics.CommandOperation("velmora/gw/cmd/write-epc"), "write-epc");
    EXPECT_FALSE(topics.CommandOperation("velmora/gw/cmd/"));
    EXPECT_FALSE(topics.CommandOperation("velmora/gw/cmd/Write"));
    EXPECT_FALSE(topics.CommandOperation("velmora/other/cmd/read"));
    EXPECT_FALSE(topics.CommandOperation("velmora/gw/cmd/a/b"));
    EXPECT_TRUE(topics.AllowedReply("velmora/gw/reply/client-7"));
    EXPECT_FALSE(topics.AllowedReply("velmora/gw/reply/"));
    EXPECT_FALSE(topics.AllowedReply("velmora/gw/reply/#"));
    EXPECT_FALSE(topics.AllowedReply("velmora/gw/dock/events"));
    EXPECT_FALSE(topics.AllowedReply("velmora/other/reply/x"));
}

}  // namespace
}  // namespace velmora::gateway::mqtt
