// The configuration file: every key lands in ServeOptions, and every mistake names the file,
// the line and the key.
#include <gmock/gmock.h>

#include "config_file_fixture.h"
#include "gateway/serve_options.h"
#include "gateway/serve_runner.h"

namespace velmora::gateway {
namespace {

using ::testing::HasSubstr;

using test::WriteConfig;

// One file sets keys from the top level, [events], [http] and two [[readers]] tables, and the
// checks below follow each value to the struct that holds it. The second reader leaves out name
// and the whole inventory table, so the same file also shows what a reader gets when keys are
// missing.
TEST(ConfigFile, EveryKeyLandsInTheOptions) {
    const std::string path = WriteConfig("gateway.toml", R"(
listen = "0.0.0.0:9090"
token_file = "/etc/velmora/token"
max_tags = 5000
[events]
ring = 2000
max_clients = 8
[http]
max_body_bytes = 4096
allowed_origins = ["https://dashboard.example"]
log_requests = true
max_connections = 2000
max_connections_per_client = 500
max_idle_connections = 100
request_timeout_ms = 5000
idle_timeout_ms = 20000
[[readers]]
name = "door"
uri = "serial:/dev/ttyUSB0?baud=115200"
[readers.inventory]
q = 6
session = 1
target = "B"
antennas = [1, 3]
scan_time_ms = 200
interval_ms = 50
gone_after_ms = 2500
fast = true
[[readers]]
uri = "tcp://127.0.0.1:6000"
start = false
llrp = "[::1]:5084"
)");
    ServeOptions options;
    ReadConfigFile(path, options);
    EXPECT_EQ(options.listen, "0.0.0.0:9090");
    EXPECT_EQ(options.token_file, "/etc/velmora/token");
    EXPECT_EQ(options.gateway.max_tags, 5000u);
    // The [events] table is split on reading: ring goes to the gateway's options, while
    // max_clients goes to the HTTP server's.
    EXPECT_EQ(options.gateway.event_ring, 2000u);
    EXPECT_EQ(options.http.max_event_clients, 8u);
    EXPECT_EQ(options.http.limits.max_body_bytes, 4096u);
    EXPECT_THAT(options.http.allowed_origins, ::testing::ElementsAre("https://dashboard.example"));
    EXPECT_TRUE(options.http.log_requests);
    EXPECT_EQ(options.http.limits.max_connections, 2000u);
    EXPECT_EQ(options.http.limits.max_connections_per_client, 500u);
    EXPECT_EQ(options.http.limits.max_idle_connections, 100u);
    // Both timeouts are plain millisecond counts in the file and compare as chrono durations here;
    // request_timeout_ms lands under another name, request_deadline.
    EXPECT_EQ(options.http.limits.request_deadline, std::chrono::milliseconds(5000));
    EXPECT_EQ(options.http.limits.idle_timeout, std::chrono::milliseconds(20000));
    // ASSERT rather than EXPECT, because the lines below index readers[0] and readers[1] and would
    // run past the end of a shorter vector.
    ASSERT_EQ(options.gateway.readers.size(), 2u);
    const ReaderConfig& door = options.gateway.readers[0];
    EXPECT_EQ(door.name, "door");
    EXPECT_EQ(door.uri, "serial:/dev/ttyUSB0?baud=115200");
    EXPECT_EQ(door.inventory.q, 6);
    EXPECT_EQ(door.inventory.session, 1);
    // The file names the target by letter, and "B" is stored as 1.
    EXPECT_EQ(door.inventory.target, 1);
    // Antennas are numbered from 1 in the file but held as bits from 0: antenna 1 sets bit 0 and
    // antenna 3 sets bit 2, which gives 0b101.
    EXPECT_EQ(door.inventory.antenna_mask, 0b101);
    EXPECT_EQ(door.inventory.scan_time_ms, 200);
    EXPECT_EQ(door.inventory.interval_ms, 50);
    EXPECT_EQ(door.inventory.gone_after_ms, 2500);
    EXPECT_TRUE(door.inventory.fast);
    // The door has no start key, so inventory on start is the default; the second reader has to
    // turn it off.
    EXPECT_TRUE(door.inventory_on_start);
    // A reader without a name is named by its position counted from 1, so readers[1] becomes
    // "reader2", although error messages index readers from 0.
    EXPECT_EQ(options.gateway.readers[1].name, "reader2");
    EXPECT_FALSE(options.gateway.readers[1].inventory_on_start);
    EXPECT_EQ(door.llrp, "");
    EXPECT_EQ(options.gateway.readers[1].llrp, "[::1]:5084");
    // What the file reader accepts must also pass the check on the finished options.
    EXPECT_NO_THROW(CheckServeOptions(options));
}

TEST(ConfigFile, MistakesNameTheFileTheLineAndTheKey) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"listen = 8080\n", "bad.toml:1: listen: must be a string"},
        {"\n\nlisten_on = \"x\"\n", "bad.toml:3: listen_on: unknown key"},
        {"[events]\nring = 5\n", "bad.toml:2: events.ring: must be from 100 to 10000000"},
        {"[[readers]]\nname = \"a\"\n", "bad.toml:1: readers[0].uri: is required"},
        {"[[readers]]\nuri = \"sim:\"\n[readers.inventory]\nsession = 7\n",
         "bad.toml:4: readers[0].inventory.session: must be from 0 to 3"},
        {"[[readers]]\nuri = \"sim:\"\n[readers.inventory]\nantennas = [0]\n",
         "bad.toml:4: readers[0].inventory.antennas: must be from 1 to 8"},
        {"[http]\nrequest_timeout_ms = 10\n",
         "bad.toml:2: http.request_timeout_ms: must be from 500 to 600000"},
        {"[http]\nallowed_origins = [\"*\"]\n",
         "bad.toml:2: http.allowed_origins: must name origins exactly"},
        {"[[readers]]\nuri = \"sim:\"\nllrp = \"5084\"\n",
         "bad.toml:3: readers[0].llrp: '5084' has no :PORT"},
        {"listen = \"a\nb\"\n", "bad.toml:1:"},
        {"[[readers]]\nname = \"door\"\nuri = \"sim:\"\n[[readers]]\nname = \"door\"\n"
         "uri = \"sim:\"\n",
         "bad.toml:5: readers[1].name: two readers are named 'door' (the other is readers[0] "
         "(line 2))"},
        {"[[readers]]\nname = \"front door\"\nuri = \"sim:\"\n",
         "bad.toml:2: readers[0].name: 'front door': use 1-64 letters"},
        {"[[readers]]\nuri = \"foo:bar\"\n",
         "bad.toml:2: readers[0].uri: URI 'foo:bar': scheme 'foo' is not known"},
        {"[[readers]]\nuri = \"tcp://h:99999\"\n",
         "bad.toml:2: readers[0].uri: URI 'tcp://h:99999': port '99999' is not a number 1-65535"},
        {"[mqtt]\nurl = \"http://broker\"\n",
         "bad.toml:2: mqtt.url: http://broker: give mqtt://host[:port]"},
        {"[mqtt]\nurl = \"mqtt://broker:0\"\n",
         "bad.toml:2: mqtt.url: mqtt://broker:0: the port must be a number 1-65535"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, since the path depends only on the test's name and
        // "bad.toml". That path ends in "bad.toml", which is why the expected fragments can begin
        // there.
        const std::string path = WriteConfig("bad.toml", c.text);
        ServeOptions options;
        try {
            ReadConfigFile(path, options);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ConfigError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.text;
            // The mqtt.url messages must speak of the file's key, not of a command line option the
            // user may never have typed.
            EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("--mqtt"))) << c.text;
            EXPECT_THAT(error.what(), ::testing::StartsWith(path)) << c.text;
        }
    }
    // No test name goes into this path and nothing is written to it, so the read fails on a
    // missing file, and the error must still name that file.
    ServeOptions options;
    EXPECT_THAT([&] { ReadConfigFile(::testing::TempDir() + "/none.toml", options); },
                ::testing::ThrowsMessage<ConfigError>(HasSubstr("none.toml")));
}

// The history's retention, per table, the business events' among them.
TEST(ConfigFile, HistoryRetentionPerTable) {
    const std::string path = WriteConfig("gateway.toml", R"(
[history]
visits_days = 30
reads_days = 2
reader_events_days = 10
business_events_days = 400
visits_max_rows = 1000
reads_max_rows = 2000
reader_events_max_rows = 3000
business_events_max_rows = 4000
)");
    ServeOptions options;
    ReadConfigFile(path, options);
    const history::Retention& r = options.history.retention;
    // 24 * 60 * 60 * 1000 ms. The 64-bit type matters: 400 days come to 34,560,000,000 ms, more
    // than 32 bits hold.
    constexpr std::int64_t kDay = 86400000;
    EXPECT_EQ(r.visits.max_age_ms, 30 * kDay);
    EXPECT_EQ(r.reads.max_age_ms, 2 * kDay);
    // The reader_events_ keys fill the table called events, the business_events_ keys the one
    // called business.
    EXPECT_EQ(r.events.max_age_ms, 10 * kDay);
    EXPECT_EQ(r.business.max_age_ms, 400 * kDay);
    EXPECT_EQ(r.visits.max_rows, 1000);
    EXPECT_EQ(r.reads.max_rows, 2000);
    EXPECT_EQ(r.events.max_rows, 3000);
    EXPECT_EQ(r.business.max_rows, 4000);
    EXPECT_EQ(history::Retention{}.business.max_age_ms, 365 * kDay);  // unless told

    for (const char* text : {"[history]\nbusiness_events_days = -1\n",
                             "[history]\nbusiness_events_max_rows = \"many\"\n"}) {
        const std::string bad = WriteConfig("bad.toml", text);
        ServeOptions refused;
        EXPECT_THAT([&] { ReadConfigFile(bad, refused); },
                    ::testing::ThrowsMessage<ConfigError>(
                        HasSubstr("bad.toml:2: history.business_events_")))
            << text;
    }
}

TEST(ConfigFile, ReaderNamesMustBeUniqueAndPlain) {
    ServeOptions options;
    // These options are built in code, without a file, so the refusal comes from CheckServeOptions
    // itself and carries no file or line.
    options.gateway.readers = {{"door", "sim:", {}, true, {}}, {"door", "sim:", {}, true, {}}};
    EXPECT_THAT(
        [&] { CheckServeOptions(options); },
        ::testing::ThrowsMessage<std::invalid_argument>(HasSubstr("two readers are named")));
    // A single reader now, so a clash of names can't be the cause: the space in the name is what
    // gets refused.
    options.gateway.readers = {{"front door", "sim:", {}, true, {}}};
    EXPECT_THROW(CheckServeOptions(options), std::invalid_argument);
    // An empty reader list is refused too, so options need at least one reader before they pass.
    options.gateway.readers.clear();
    EXPECT_THAT([&] { CheckServeOptions(options); },
                ::testing::ThrowsMessage<std::invalid_argument>(HasSubstr("no reader")));
}

}  // namespace
}  // namespace velmora::gateway
