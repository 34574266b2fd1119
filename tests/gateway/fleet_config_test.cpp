// The configuration file's [nats] table and the [mqtt] table's choices: every key lands in
// ServeOptions, and a mistake names the key.
#include <gmock/gmock.h>

#include "config_file_fixture.h"
#include "gateway/serve_options.h"

namespace velmora::gateway {
namespace {

using test::WriteConfig;

// Several keys land in fields of another name: user in username, subjects in stream_subjects,
// spool in spool_dir and storage in file_storage. A renamed key or field has to be followed on
// both sides here.
TEST(FleetConfig, EveryNatsAndMqttChoiceKeyLandsInTheOptions) {
    const std::string path = WriteConfig("fleet.toml", R"(
[nats]
servers = ["tls://nats-1:4222", "tls://nats-2:4222"]
ca_file = "/etc/velmora/ca.pem"
user = "door-12"
password_file = "/etc/velmora/nats.pw"
gateway_id = "door-12"
prefix = "acme.site-7"
stream = "SITE7"
subjects = ["acme.site-7.>"]
replicas = 3
max_bytes = 1000000000
max_msgs = 5000000
max_age_s = 604800
duplicate_window_s = 300
storage = "memory"
batch = true
batch_events = 500
window = 2048
ack_timeout_ms = 3000
queue_events = 5000
queue_bytes = 1048576
spool = "/var/lib/velmora/nats"
spool_bytes = 2097152
[mqtt]
url = "mqtt://broker:1883"
events = ["appeared", "gone", "state"]
include = ["E2801160*"]
exclude = ["E2801160AA*"]
summary_ms = 1000
batch = true
batch_events = 200
)");
    ServeOptions options;
    ReadConfigFile(path, options);
    const auto& n = options.nats;
    // The servers array is joined into one comma-separated string, while subjects below stays a
    // list.
    EXPECT_EQ(n.servers, "tls://nats-1:4222,tls://nats-2:4222");
    EXPECT_EQ(n.ca_file, "/etc/velmora/ca.pem");
    EXPECT_EQ(n.username, "door-12");
    EXPECT_EQ(n.password_file, "/etc/velmora/nats.pw");
    EXPECT_EQ(n.gateway_id, "door-12");
    EXPECT_EQ(n.prefix, "acme.site-7");
    EXPECT_EQ(n.stream, "SITE7");
    EXPECT_THAT(n.stream_subjects, ::testing::ElementsAre("acme.site-7.>"));
    EXPECT_EQ(n.replicas, 3);
    EXPECT_EQ(n.max_bytes, 1000000000);
    EXPECT_EQ(n.max_msgs, 5000000);
    EXPECT_EQ(n.max_age_s, 604800);
    EXPECT_EQ(n.duplicate_window_s, 300);
    // The storage word becomes a flag, and "memory" is its false side.
    EXPECT_FALSE(n.file_storage);
    EXPECT_TRUE(n.batch);
    EXPECT_EQ(n.batch_events, 500u);
    EXPECT_EQ(n.window, 2048u);
    EXPECT_EQ(n.ack_timeout_ms, 3000);
    EXPECT_EQ(n.queue_events, 5000u);
    EXPECT_EQ(n.queue_bytes, 1048576u);
    EXPECT_EQ(n.spool_dir, "/var/lib/velmora/nats");
    EXPECT_EQ(n.spool_bytes, 2097152u);
    const auto& m = options.mqtt;
    EXPECT_THAT(m.events, ::testing::ElementsAre("appeared", "gone", "state"));
    EXPECT_THAT(m.include, ::testing::ElementsAre("E2801160*"));
    EXPECT_THAT(m.exclude, ::testing::ElementsAre("E2801160AA*"));
    EXPECT_EQ(m.summary_ms, 1000);
    EXPECT_TRUE(m.batch);
    EXPECT_EQ(m.batch_events, 200u);
}

// Each text holds a single mistake, so the key in the message can come from nowhere else. They
// cover a number out of range (9 replicas, where 3 is accepted above), an unknown word, and a
// plain string where a list is expected, once in each table.
TEST(FleetConfig, AMistakeNamesTheKey) {
    for (const auto& [text, key] : std::vector<std::pair<std::string, std::string>>{
             {"[nats]\nreplicas = 9\n", "replicas"},
             {"[nats]\nstorage = \"tape\"\n", "storage"},
             {"[nats]\nsubjects = \"velmora.>\"\n", "subjects"},
             {"[mqtt]\nevents = \"seen\"\n", "events"},
         }) {
        const std::string path = WriteConfig("bad.toml", text);
        ServeOptions options;
        try {
            ReadConfigFile(path, options);
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried. An exception other than ConfigError is not caught here and fails the test.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ConfigError& error) {
            // Looks for the key alone, which leaves the rest of the message free to change.
            EXPECT_THAT(error.what(), ::testing::HasSubstr(key));
        }
    }
}

}  // namespace
}  // namespace velmora::gateway
