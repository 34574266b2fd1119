// The NATS output's options: server lists, the one way to log in, secrets from files only, the
// NKey seed's public key (checked by a real server), subjects and message ids.
#include "gateway/nats/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "gateway/nats/publisher.h"
#include "gateway/nats/stream.h"
#include "gateway/nats/subjects.h"
#include "tests/mqtt/test_events.h"
#include "tests/nats/cluster.h"

namespace velmora::gateway::nats {
namespace {

using namespace std::chrono_literals;

// Base32 without "=" padding. The byte 0x66 gives 01100, which is 12 or "M", then the remaining
// 110 filled up to 11000, which is 24 or "Y".
std::string Base32(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        // Without the unsigned cast a byte from 0x80 up could be sign-extended, and its ones would
        // overwrite the bits still waiting in the buffer.
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += alphabet[(buffer >> bits) & 31];
        }
    }
    if (bits > 0) out += alphabet[(buffer << (5 - bits)) & 31];
    return out;
}

// A user's NKey seed from 32 random bytes, laid out as NATS tools write them.
std::string MakeUserSeed() {
    std::random_device random;
    std::string raw;
    // The two prefix bytes come out as 0x95 and 0x00. In base32 their leading bits are 10010 and
    // 10100, 18 and 20, so every seed starts with "SU".
    raw += static_cast<char>((18 << 3) | ((20 << 3) >> 5));
    raw += static_cast<char>(((20 << 3) & 31) << 3);
    for (int i = 0; i < 32; ++i)
        raw += static_cast<char>(random() & 0xFF);
    // A bitwise CRC-16, highest bit first, starting at 0, over the two prefix bytes and the 32 key
    // bytes. It must be finished before the checksum itself is appended.
    std::uint16_t crc = 0;
    for (const char c : raw) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    // Low byte first. The 36 bytes then make 288 bits, so the seed has 58 characters, the last one
    // carrying 3 bits.
    raw += static_cast<char>(crc & 0xFF);
    raw += static_cast<char>(crc >> 8);
    return Base32(raw);
}

TEST(NatsOptions, ServerListsAndTheirFaults) {
    NatsOptions options;
    // Covers a host with a port, a bracketed IPv6 address whose own colons must not be taken for
    // the port's, and a host without a port, which has to come back with 4222.
    options.servers = "nats://a.example:4222,nats://[::1]:4223,nats://c.example";
    const Settings settings = Resolve(options);
    ASSERT_EQ(settings.servers.size(), 3u);
    EXPECT_EQ(settings.ServersText(),
              "nats://a.example:4222,nats://[::1]:4223,nats://c.example:4222");
    EXPECT_EQ(settings.stream_subjects, std::vector<std::string>{"velmora.>"});

    struct Case {
        std::string servers;
        std::string says;
    };
    // Each text is only a part of the expected message, so the rest of the wording may change
    // freely.
    for (const auto& c : std::vector<Case>{
             {"", "at least one"},
             {"http://x:4222", "nats://host"},
             {"nats://user:secret@x:4222", "no user or password in the URL"},
             {"nats://x:99999", "1-65535"},
             {"tls://x:4222,nats://y:4222", "every server as tls:// or none"},
         }) {
        SCOPED_TRACE(c.servers);
        options.servers = c.servers;
        try {
            Resolve(options);
            ADD_FAILURE() << "accepted";
        } catch (const OptionError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
            // Checked for every case but matters for the URL with a password: the error must not
            // repeat it.
            EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
        }
    }
}

TEST(NatsOptions, OneWayToLogInAndSecretsFromFiles) {
    test::TempDir dir;
    const std::string empty = dir.path() + "/empty";
    // A file that exists but has an empty first line, so its error can be told apart from that of
    // a missing file.
    std::ofstream(empty) << "\n";
    NatsOptions base;
    base.servers = "nats://127.0.0.1:4222";
    struct Case {
        std::function<void(NatsOptions&)> set;
        std::string says;
    };
    for (const auto& c : std::vector<Case>{
             {[](NatsOptions& o) { o.username = "u"; }, "--nats-user needs --nats-password-file"},
             {[&](NatsOptions& o) { o.password_file = empty; }, "needs --nats-user"},
             {[&](NatsOptions& o) {
                  o.username = "u";
                  o.password_file = empty;
              },
              "the first line is empty"},
             {[&](NatsOptions& o) {
                  o.username = "u";
                  o.password_file = dir.path() + "/missing";
              },
              "cannot be read"},
             {[&](NatsOptions& o) {
                  // Both files are also empty, so this case demands that the conflict is what gets
                  // reported, not the empty line.
                  o.token_file = empty;
                  o.creds_file = empty;
              },
              "one way to log in"},
             {[&](NatsOptions& o) { o.nkey_seed_file = empty; }, "the first line is empty"},
             {[&](NatsOptions& o) { o.replicas = 7; }, "1 to 5"},
             {[&](NatsOptions& o) { o.prefix = "a..b"; }, "--nats-prefix"},
             {[&](NatsOptions& o) { o.stream = "a.b"; }, "--nats-stream"},
             {[&](NatsOptions& o) { o.gateway_id = "door 1"; }, "--nats-gateway-id"},
         }) {
        // A fresh copy for each case, so that one fault cannot hide behind the settings of the
        // case before.
        NatsOptions options = base;
        c.set(options);
        try {
            Resolve(options);
            ADD_FAILURE() << "accepted, expected: " << c.says;
        } catch (const OptionError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
    // A line that is not empty gets past the empty-line check, so the seed itself has to be
    // refused. Only the exception type is tested here.
    const std::string seed_file = dir.path() + "/seed";
    std::ofstream(seed_file) << "SUNOTASEED\n";
    NatsOptions options = base;
    options.nkey_seed_file = seed_file;
    EXPECT_THROW(Resolve(options), OptionError);
}

TEST(NatsSubjects, NamesAreOneTokenAndIdsNeverCollide) {
    // Dots in the prefix stay as token separators, while those in gateway and reader names become
    // %2E; otherwise "door.1" would take up two tokens and shift the ones after it.
    const Subjects subjects("site.velmora", "door.1");
    EXPECT_EQ(subjects.Events("r1"), "site.velmora.door%2E1.r1.events");
    EXPECT_EQ(subjects.Batch("dock.a"), "site.velmora.door%2E1.dock%2Ea.batch");
    EXPECT_EQ(MessageId("door-1", "r.1", 1767225600000, 42), "door-1:r.1:1767225600000:42");
    // Joined by dots, both would begin "g.a.b"; with colons they are "g.a:b:1:1" and "g:a.b:1:1".
    EXPECT_NE(MessageId("g.a", "b", 1, 1), MessageId("g", "a.b", 1, 1));
    EXPECT_TRUE(SubjectMatches("velmora.>", "velmora.g.r.events"));
    EXPECT_TRUE(SubjectMatches("velmora.*.*.events", "velmora.g.r.events"));
    // A "*" stands for exactly one token, so three tokens cannot match four.
    EXPECT_FALSE(SubjectMatches("velmora.*.events", "velmora.g.r.events"));
    EXPECT_FALSE(SubjectMatches("other.>", "velmora.g.r.events"));
    // A closing ">" needs at least one more token and does not match the bare subject.
    EXPECT_FALSE(SubjectMatches("velmora.g.r.events.>", "velmora.g.r.events"));
}

TEST(NatsConnect, AnNkeySeedFromAFileLogsIn) {
    const std::string seed = MakeUserSeed();
    const std::string public_key = NkeyPublicFromSeed(seed);
    // One prefix byte, 32 key bytes and two checksum bytes are 280 bits, exactly 56 characters.
    // This is an ASSERT because front() on an empty string would be undefined.
    ASSERT_EQ(public_key.size(), 56u);
    EXPECT_EQ(public_key.front(), 'U');
    test::TempDir dir;
    const std::string seed_file = dir.path() + "/user.nk";
    std::ofstream(seed_file) << seed << "\n";
    // The server is configured with the public key derived from this file, and the publisher logs
    // in with the seed from the same file, so a wrong derivation shows up as a refused login.
    test::Cluster server(1,
                         {.user = "", .password = "", .tls = false, .nkey_seed_file = seed_file});
    server.Start();
    NatsOptions options;
    options.servers = server.Url(0);
    options.nkey_seed_file = seed_file;
    // Declared before the publisher because its log callback uses them; they are destroyed after
    // it.
    std::vector<std::string> lines;
    std::mutex mutex;
    Publisher publisher(Resolve(options), [&](const std::string& line) {
        const std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    publisher.Publish(mqtt::test::MakeEvent("r1", 1, 1));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (publisher.Snapshot().events_stored < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Stopped before the mutex is taken: a line logged during Stop needs the same mutex and would
    // otherwise block.
    publisher.Stop();
    const std::lock_guard lock(mutex);
    std::string all;
    for (const auto& line : lines) {
        all += line + "\n";
        // The seed is a secret and must not turn up in any log line.
        EXPECT_EQ(line.find(seed), std::string::npos);
    }
    EXPECT_EQ(publisher.Snapshot().events_stored, 1u) << all << server.Logs();
}

}  // namespace
}  // namespace velmora::gateway::nats

namespace velmora::gateway::nats {
namespace {

TEST(NatsStop, EventsLeftAtStopAreCountedLoggedAndInTheMetrics) {
    NatsOptions options;
    // No server is started on this port, so no event can be acknowledged and all 30 must be
    // accounted for at the stop.
    options.servers = "nats://127.0.0.1:" + std::to_string(mqtt::test::FreeLoopbackPort());
    options.reconnect_wait_ms = 10;
    std::vector<std::string> lines;
    std::mutex mutex;
    Publisher publisher(Resolve(options), [&](const std::string& line) {
        const std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    for (std::uint64_t n = 1; n <= 30; ++n)
        publisher.Publish(mqtt::test::MakeEvent("r1", n, n));
    publisher.Stop(0);
    const Stats stats = publisher.Snapshot();
    EXPECT_EQ(stats.dropped_stop, 30u);
    const std::lock_guard lock(mutex);
    // Reads lines without locking, so it may only be called while the lock above is held.
    const auto has = [&](const std::string& part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("stopped with 30 events not acknowledged by the stream"));
    // The four causes must add up to the total, 0 + 0 + 0 + 30, so no event is counted under two
    // of them.
    EXPECT_TRUE(has("dropped 30 events since the start (queue 0, spool 0, refused 0, at stop 30)"));
    // The newline is part of the search, so that a value such as 300 would not pass for 30.
    EXPECT_NE(PrometheusText(stats).find("velmora_nats_events_dropped_total{where=\"stop\"} 30\n"),
              std::string::npos);
}

}  // namespace
}  // namespace velmora::gateway::nats
