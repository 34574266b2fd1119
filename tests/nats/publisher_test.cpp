// The NATS output against a real three-server JetStream cluster (three replicas): what is
// stored, in which order and with which ids; a stream leader killed while eight readers publish;
// a gateway killed and restarted with a spool; the whole cluster away and back; and the one
// line each failure to connect is.
#include "gateway/nats/publisher.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "gateway/nats/options.h"
#include "tests/mqtt/child.h"
#include "tests/mqtt/publisher_fixture.h"
#include "tests/mqtt/test_events.h"
#include "tests/nats/cluster.h"

namespace velmora::gateway::nats {
namespace {

using namespace std::chrono_literals;
using mqtt::test::MakeEvent;
using mqtt::test::Range;
using test::Client;
using test::Cluster;
using test::Stored;

using Lines = mqtt::test::LogLines;

// Polls the publisher's counters every 10 ms and reports a timeout as false instead of failing by
// itself, so callers wrap it in ASSERT_TRUE or EXPECT_TRUE and add the log. The predicate is not
// tried again once the deadline has passed.
bool WaitUntil(const Publisher& publisher, const std::function<bool(const Stats&)>& done,
               std::chrono::seconds within = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done(publisher.Snapshot())) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// What a stream holds per reader: the sequence numbers of its events in stream order, and how
// many (reader, sequence) pairs it holds more than once.
struct Contents {
    // Kept in stream order with repeats included, so comparing a vector directly with Range checks
    // order, gaps and repeats together.
    std::map<std::string, std::vector<std::uint64_t>> sequences;
    // Counts each copy after the first: a pair stored three times adds 2.
    std::size_t repeats = 0;
    // Counts stream messages, not events: a batch of 40 events adds 1 here and 40 entries to the
    // sequences.
    std::size_t messages = 0;
};

// Takes both payload shapes, a single event object or an array of events, so batched and unbatched
// streams are judged alike. A payload that is not JSON, or an event without reader or sequence,
// throws and so fails the test.
Contents Analyse(const std::vector<Stored>& stored) {
    Contents contents;
    std::map<std::pair<std::string, std::uint64_t>, int> seen;
    for (const auto& message : stored) {
        ++contents.messages;
        const auto json = nlohmann::json::parse(message.data);
        const auto add = [&](const nlohmann::json& event) {
            const std::string reader = event.at("reader");
            const std::uint64_t sequence = event.at("sequence");
            contents.sequences[reader].push_back(sequence);
            // A new map entry starts at 0, so the first sighting makes it 1 and only later ones
            // count as repeats.
            if (++seen[{reader, sequence}] > 1) ++contents.repeats;
        };
        if (json.is_array()) {
            for (const auto& event : json)
                add(event);
        } else {
            add(json);
        }
    }
    return contents;
}

// Works on its own copy. Tests that break the connection or the process compare through it,
// because they claim which events are stored but not in which order.
std::vector<std::uint64_t> Sorted(std::vector<std::uint64_t> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// The tests of this suite share one cluster, so each needs a stream name of its own; otherwise the
// exact counts would include another test's events.
class NatsCluster : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cluster_ = new Cluster(3);
        cluster_->Start();
    }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }
    // Runs after each test, also when an ASSERT left the body early, so Start must accept a
    // cluster whose servers are partly or wholly up.
    void TearDown() override {
        cluster_->Start();  // a test that took servers away brings them back
    }

    // Uses the name both as stream and as subject prefix, which keeps the tests' subjects apart as
    // well. The cluster must already exist, since its URLs are read here. The gateway id door-1
    // returns in the expected subjects and message ids.
    static NatsOptions OptionsFor(const std::string& name) {
        NatsOptions options;
        options.servers = cluster_->Urls();
        options.gateway_id = "door-1";
        options.prefix = name;
        options.stream = name;
        options.replicas = 3;
        options.reconnect_wait_ms = 100;
        options.ack_timeout_ms = 2000;
        return options;
    }

    // Static because the suite-level setup and teardown are static; it is null outside their span.
    static Cluster* cluster_;
};

Cluster* NatsCluster::cluster_ = nullptr;

TEST_F(NatsCluster, StoresEveryEventOnceInOrderWithItsIdAndSubject) {
    Lines lines;
    Publisher publisher(Resolve(OptionsFor("schema")), lines.Sink());
    for (std::uint64_t n = 1; n <= 300; ++n) {
        for (const char* reader : {"r1", "r.2"}) {
            publisher.Publish(MakeEvent(reader, n, n, n == 1 ? "appeared" : "seen"));
        }
    }
    // Gives r1 one event more than r.2: 2 * 300 + 1 = 601 in all.
    publisher.Publish(MakeEvent("r1", 301, 1000, "state"));
    // The count must be exactly 601. If it went past that between two polls, the wait would run
    // into its timeout and fail.
    ASSERT_TRUE(WaitUntil(publisher, [](const Stats& s) { return s.events_stored == 601; }))
        << lines.Text();
    publisher.Stop();
    EXPECT_EQ(lines.With("created the stream schema: 3 replicas").size(), 1u) << lines.Text();

    Client client(cluster_->Urls());
    EXPECT_EQ(client.Replicas("schema"), 3);
    const auto stored = client.ReadAll("schema");
    ASSERT_EQ(stored.size(), 601u);
    const auto contents = Analyse(stored);
    EXPECT_EQ(contents.repeats, 0u);
    auto r1 = Range(1, 301);
    EXPECT_EQ(contents.sequences.at("r1"), r1);  // in order, each once
    EXPECT_EQ(contents.sequences.at("r.2"), Range(1, 300));
    std::string run;
    for (const auto& message : stored) {
        const auto json = nlohmann::json::parse(message.data);
        const std::string reader = json.at("reader");
        const std::uint64_t sequence = json.at("sequence");
        // A dot separates tokens in a NATS subject, so a reader name holding one has to be escaped
        // to stay a single token: r.2 is expected under schema.door-1.r%2E2.events.
        EXPECT_EQ(message.subject,
                  "schema.door-1." + std::string(reader == "r.2" ? "r%2E2" : reader) + ".events");
        // gateway:reader:run:sequence, one run for the whole process
        const std::string prefix = "door-1:" + reader + ":";
        // The message id, unlike the subject, carries the reader name unescaped, as in door-1:r.2:
        // followed by the rest. Calling rfind with position 0 makes this a starts-with test.
        ASSERT_EQ(message.message_id.rfind(prefix, 0), 0u) << message.message_id;
        const std::string rest = message.message_id.substr(prefix.size());
        const auto colon = rest.find(':');
        ASSERT_NE(colon, std::string::npos);
        // The run part is not known beforehand, so the first message sets it and the others, of
        // both readers, must match it.
        if (run.empty()) run = rest.substr(0, colon);
        EXPECT_EQ(rest.substr(0, colon), run);
        EXPECT_EQ(rest.substr(colon + 1), std::to_string(sequence));
        for (const char* field : {"id", "type", "time_ms"})
            EXPECT_TRUE(json.contains(field)) << message.data;
    }
}

// 20 rounds of 3 readers with 25 events each make 1500 events; the 100 of the last large round
// bring the total to 1600.
TEST_F(NatsCluster, BatchesCarryEveryEventOfARoundOnceAsOneArray) {
    auto options = OptionsFor("batches");
    options.batch = true;
    options.batch_events = 40;
    Lines lines;
    Publisher publisher(Resolve(options), lines.Sink());
    std::uint64_t id = 0;
    for (std::uint64_t round = 0; round < 20; ++round) {
        for (const char* reader : {"r1", "r2", "r3"}) {
            // Numbers continue across rounds: round 0 gives 1 to 25, round 19 gives 476 to 500.
            for (std::uint64_t n = 1; n <= 25; ++n)
                publisher.Publish(MakeEvent(reader, round * 25 + n, ++id));
            // 25 events stay below the bound of 40, so it is the end of the round that closes the
            // batch here, not its size.
            publisher.RoundDone(reader);
        }
    }
    // A round larger than the bound goes in several messages.
    for (std::uint64_t n = 501; n <= 600; ++n)
        publisher.Publish(MakeEvent("r1", n, ++id));
    // The first 80 events fill two messages of 40; the remaining 20 do not reach the bound and
    // need this call to go out.
    publisher.RoundDone("r1");
    ASSERT_TRUE(WaitUntil(publisher, [](const Stats& s) { return s.events_stored == 1600; }))
        << lines.Text();
    publisher.Stop();

    Client client(cluster_->Urls());
    const auto stored = client.ReadAll("batches");
    const auto contents = Analyse(stored);
    EXPECT_EQ(contents.repeats, 0u);
    EXPECT_EQ(contents.sequences.at("r1"), Range(1, 600));
    EXPECT_EQ(contents.sequences.at("r2"), Range(1, 500));
    EXPECT_EQ(contents.sequences.at("r3"), Range(1, 500));
    EXPECT_EQ(stored.size(), 60u + 3u);  // one per reader and round; 100 events in 40+40+20
    for (const auto& message : stored) {
        const auto json = nlohmann::json::parse(message.data);
        ASSERT_TRUE(json.is_array());
        EXPECT_LE(json.size(), 40u);
        const std::string reader = json.front().at("reader");
        EXPECT_EQ(message.subject, "batches.door-1." + reader + ".batch");
        const std::uint64_t first = json.front().at("sequence");
        // A batch is identified by the sequence of its first event: the one holding 26 to 50 has
        // an id ending in :26, and the large round gives :501, :541 and :581.
        EXPECT_EQ(message.message_id.substr(message.message_id.rfind(':') + 1),
                  std::to_string(first));
    }
}

TEST_F(NatsCluster, AnExistingStreamIsCheckedAndADifferenceIsOneLine) {
    Client client(cluster_->Urls());
    // Created ahead of the publisher with one replica, while OptionsFor asks for three. The
    // subject existing.> covers what the publisher sends under its prefix, so storing can still
    // work.
    client.AddStream("existing", "existing.>", 1);
    Lines lines;
    Publisher publisher(Resolve(OptionsFor("existing")), lines.Sink());
    publisher.Publish(MakeEvent("r1", 1, 1));
    // Storing an event shows that the difference is reported without stopping the output.
    ASSERT_TRUE(WaitUntil(publisher, [](const Stats& s) { return s.events_stored == 1; }))
        << lines.Text();
    publisher.Stop();
    const auto differs = lines.With("stream existing exists and differs from the configuration");
    ASSERT_EQ(differs.size(), 1u) << lines.Text();
    EXPECT_NE(differs[0].find("replicas 1 (configured 3)"), std::string::npos) << differs[0];
    EXPECT_EQ(client.Replicas("existing"), 1);  // left as it was
}

TEST_F(NatsCluster, TheLeaderKilledWhileEightReadersPublishLeavesNoGapAndNoRepeat) {
    Lines lines;
    Publisher publisher(Resolve(OptionsFor("leader")), lines.Sink());
    // Publishing one event and waiting for it makes sure that the stream exists, so that there is
    // a leader to ask for and kill.
    publisher.Publish(MakeEvent("r0", 1, 1));
    ASSERT_TRUE(WaitUntil(publisher, [](const Stats& s) { return s.events_stored == 1; }))
        << lines.Text();
    Client client(cluster_->Urls());
    const int leader = cluster_->IndexOf(client.Leader("leader"));
    ASSERT_GE(leader, 0);

    constexpr std::uint64_t kPerReader = 3000;
    std::atomic<bool> killed{false};
    std::thread readers([&] {
        // Id 1 went to the event published above, so the loop's first id is 2.
        std::uint64_t id = 1;
        for (std::uint64_t n = 1; n <= kPerReader; ++n) {
            for (int r = 0; r < 8; ++r) {
                if (r == 0 && n == 1) continue;  // published above
                publisher.Publish(MakeEvent("r" + std::to_string(r), n, ++id));
            }
            // At n = 1000 of 3000, so events are published both before and after the loss. The
            // kill is made from the publishing thread itself, between two rounds.
            if (n == kPerReader / 3) {
                cluster_->Kill(leader);
                killed = true;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    // Joined before the next ASSERT: returning from the test with a joinable thread would
    // terminate the whole process.
    readers.join();
    ASSERT_TRUE(killed);
    ASSERT_TRUE(WaitUntil(
        publisher,
        [](const Stats& s) {
            // At least 24000 rather than exactly, because events_stored also counts events
            // acknowledged as duplicates after a resend. With nothing queued or in flight, no
            // further sends are pending.
            return s.inflight == 0 && s.queued == 0 && s.events_stored >= 8 * kPerReader;
        },
        120s))
        << lines.Text();
    publisher.Stop();
    // The stream itself must hold exactly 24000 messages, so resent events were not stored a
    // second time.
    EXPECT_EQ(client.Count("leader"), 8 * kPerReader);

    auto contents = Analyse(client.ReadAll("leader"));
    EXPECT_EQ(contents.repeats, 0u);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(Sorted(contents.sequences["r" + std::to_string(r)]), Range(1, kPerReader))
            << "reader r" << r;
    }
    EXPECT_EQ(contents.messages, 8 * kPerReader);
}

TEST_F(NatsCluster, AGatewayKilledAndRestartedWithASpoolLosesNothingAndDoublesNothing) {
    test::TempDir spool;
    // Both runs use the same gateway id, stream and spool directory, which is what lets the second
    // one continue with what the first left behind.
    const std::vector<std::string> common = {VELMORA_NATS_PRODUCER,
                                             "--nats",
                                             cluster_->Urls(),
                                             "--nats-gateway-id",
                                             "door-1",
                                             "--nats-prefix",
                                             "restart",
                                             "--nats-stream",
                                             "restart",
                                             "--nats-replicas",
                                             "3",
                                             "--nats-spool",
                                             spool.path(),
                                             "--readers",
                                             "4"};
    {
        auto first = common;
        // 4 readers with 2000 events each make 8000, spread over about two seconds. With --hold
        // the producer does not reach its clean stop, so the kill finds it running.
        first.insert(first.end(), {"--events", "2000", "--rate", "4000", "--hold"});
        mqtt::test::Child child(first);
        // The producer prints this once its queue is empty and spooled plus stored events reach
        // 8000, so no event exists in its memory alone when it is killed.
        ASSERT_TRUE(child.WaitForLine("spooled 8000", 60s));
        // Killed while part of it is still in flight or unacknowledged on disk.
        child.Signal(SIGKILL);
        // Makes sure that the first process is gone before the second opens the same spool.
        child.Wait();
    }
    Client client(cluster_->Urls());
    // Used only in the failure message, to tell how much was left for the second run.
    const auto before = client.Count("restart");
    auto again = common;
    // With no events of its own, whatever the second run adds to the stream comes from the spool.
    again.insert(again.end(), {"--events", "0", "--hold"});
    mqtt::test::Child second(again);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Running out of time is not asserted here; the comparison per reader below then shows which
    // events are absent.
    while (client.Count("restart") < 8000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    second.Signal(SIGTERM);
    second.Wait();
    auto contents = Analyse(client.ReadAll("restart"));
    EXPECT_EQ(contents.repeats, 0u);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(Sorted(contents.sequences["reader-" + std::to_string(r)]), Range(1, 2000))
            << "reader-" << r << "; " << before << " stored before the restart\n"
            << second.Errors();
    }
}

TEST_F(NatsCluster, TheWholeClusterAwayTenSecondsLosesNothingWithinTheBoundAndCountsTheRest) {
    auto roomy = OptionsFor("away");
    auto tight = OptionsFor("away");
    // Both publishers send the same events into one stream; the different gateway id keeps their
    // message ids apart, so neither is taken for a duplicate of the other.
    tight.gateway_id = "door-2";
    tight.queue_events = 1000;
    Lines roomy_lines, tight_lines;
    Publisher within(Resolve(roomy), roomy_lines.Sink());
    Publisher past(Resolve(tight), tight_lines.Sink());
    within.Publish(MakeEvent("r0", 1, 1));
    past.Publish(MakeEvent("r0", 1, 1));
    // Both must have stored an event before the servers go, so that the outage hits publishers
    // that are connected and a stream that exists.
    for (const Publisher* p : {&within, &past})
        ASSERT_TRUE(WaitUntil(*p, [](const Stats& s) { return s.events_stored == 1; }));

    cluster_->KillAll();
    // Ten seconds of eight readers at 400 events/s while no server is there.
    constexpr std::uint64_t kPerReader = 500;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t id = 1;
    for (std::uint64_t n = 2; n <= kPerReader + 1; ++n) {
        for (int r = 0; r < 8; ++r) {
            // r0 has already sent sequence 1, so it continues with 2 to 501 while the other
            // readers send 1 to 500.
            const auto event = MakeEvent("r" + std::to_string(r), r == 0 ? n : n - 1, ++id);
            within.Publish(event);
            past.Publish(event);
        }
        // Eight events every 20 ms are 400 a second. Waiting for a time counted from the start,
        // not for a fixed pause, keeps the time spent publishing from stretching the outage.
        std::this_thread::sleep_until(start + n * 20ms);
    }
    cluster_->Start();

    // 8 * 500 + 1 = 4001 events for each publisher, the first one of r0 included.
    const std::uint64_t total = 8 * kPerReader + 1;
    ASSERT_TRUE(WaitUntil(
        within, [&](const Stats& s) { return s.events_stored >= total; }, 120s))
        << roomy_lines.Text();
    ASSERT_TRUE(WaitUntil(
        past,
        [&](const Stats& s) {
            // The tight publisher cannot store everything, so it is finished when nothing is
            // pending and stored plus dropped events account for the total.
            return s.queued == 0 && s.inflight == 0 && s.events_stored + s.dropped_queue >= total;
        },
        120s))
        << tight_lines.Text();
    const Stats within_stats = within.Snapshot();
    const Stats past_stats = past.Snapshot();
    within.Stop();
    past.Stop();
    EXPECT_EQ(within_stats.dropped_queue, 0u);
    EXPECT_GT(past_stats.dropped_queue, 0u);
    // Duplicates are taken off because an event acknowledged twice counts twice in events_stored.
    // What remains must add up exactly: each event is either stored or counted as dropped.
    EXPECT_EQ(past_stats.events_stored - past_stats.duplicates + past_stats.dropped_queue, total);
    // The drops are reported in one line, however many there are.
    EXPECT_EQ(tight_lines.With("the queue's bound (1000 messages").size(), 1u)
        << tight_lines.Text();
    EXPECT_GE(roomy_lines.With("lost the connection").size(), 1u) << roomy_lines.Text();

    Client client(cluster_->Urls());
    const auto stored = client.ReadAll("away");
    std::vector<Stored> door1, door2;
    for (const auto& message : stored)
        (message.message_id.rfind("door-1:", 0) == 0 ? door1 : door2).push_back(message);
    auto all = Analyse(door1);
    EXPECT_EQ(all.repeats, 0u);
    EXPECT_EQ(Sorted(all.sequences["r0"]), Range(1, kPerReader + 1));
    for (int r = 1; r < 8; ++r)
        EXPECT_EQ(Sorted(all.sequences["r" + std::to_string(r)]), Range(1, kPerReader));
    auto kept = Analyse(door2);
    EXPECT_EQ(kept.repeats, 0u);
    // Without batches a message is one event, so the number of messages can be compared with the
    // events not dropped.
    EXPECT_EQ(door2.size(), total - past_stats.dropped_queue);
    for (int r = 1; r < 8; ++r) {
        // What was in flight when the servers went (the first, if any) and the newest of the
        // queue got in; the one gap between them is the oldest of the queue, dropped.
        const auto got = Sorted(kept.sequences["r" + std::to_string(r)]);
        // Must stop the test for an empty list, since back() below would be undefined on it.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), kPerReader);
        std::size_t gaps = 0;
        // Adds 1 for each break in the sorted numbers: 1, 2, 300, 301 has one. Numbers absent
        // before the first stored one are not counted, so a list starting at 300 has none.
        for (std::size_t i = 1; i < got.size(); ++i)
            gaps += got[i] != got[i - 1] + 1;
        EXPECT_LE(gaps, 1u) << "reader r" << r;
    }
}

// Waits until the publisher has failed at least `times` times.
void WaitForFailures(const Publisher& publisher, std::uint64_t times) {
    // An ASSERT in a helper returns from the helper alone; after a timeout the calling test goes
    // on to its own checks.
    ASSERT_TRUE(WaitUntil(publisher, [&](const Stats& s) { return s.failures >= times; }));
}

TEST(NatsConnect, ARefusedLoginAWrongCaAndAnUnreachableAddressAreOneClearLineEach) {
    Cluster guarded(1, {.user = "door-1", .password = "right", .tls = false, .nkey_seed_file = ""});
    guarded.Start();
    Cluster secured(1, {.user = "", .password = "", .tls = true, .nkey_seed_file = ""});
    secured.Start();
    test::TempDir dir;
    const std::string password_file = dir.path() + "/password";
    // The temporary stream is closed at the end of the statement, so the password is on disk
    // before a publisher reads the file.
    std::ofstream(password_file) << "wrong-secret\n";

    struct Case {
        const char* name;
        NatsOptions options;
        const char* line;
    };
    NatsOptions login;
    login.servers = guarded.Url(0);
    login.username = "door-1";
    login.password_file = password_file;
    NatsOptions ca;
    ca.servers = secured.Url(0);
    ca.ca_file = secured.OtherCaFile();
    NatsOptions unreachable;
    unreachable.servers = "nats://127.0.0.1:" + std::to_string(mqtt::test::FreeLoopbackPort());
    const std::vector<Case> cases = {
        {"refused login", login, "refused the login"},
        {"wrong CA", ca, "the TLS connection failed"},
        {"unreachable", unreachable, "no server answers"},
    };
    // Copied, not referenced, because the vector is const and the wait is changed for each case.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Short, so that the three failures awaited below come quickly.
        c.options.reconnect_wait_ms = 10;
        Lines lines;
        Publisher publisher(Resolve(c.options), lines.Sink());
        // Waiting for three failures gives the publisher the chance to repeat itself; the check
        // for exactly one line then shows that it does not.
        WaitForFailures(publisher, 3);
        publisher.Stop(0);
        EXPECT_EQ(lines.With(c.line).size(), 1u) << lines.Text();
        EXPECT_TRUE(lines.With("wrong-secret").empty()) << lines.Text();
    }
}

TEST(NatsConnect, TheRightLoginAndCaConnect) {
    Cluster secured(1, {.user = "door-1", .password = "right", .tls = true, .nkey_seed_file = ""});
    secured.Start();
    test::TempDir dir;
    const std::string password_file = dir.path() + "/password";
    // The server expects the password without a line end, so the login works only if the trailing
    // newline of the file is left out.
    std::ofstream(password_file) << "right\n";
    NatsOptions options;
    options.servers = secured.Url(0);
    options.ca_file = secured.CaFile();
    options.username = "door-1";
    options.password_file = password_file;
    options.stream = "secured";
    options.prefix = "secured";
    Lines lines;
    Publisher publisher(Resolve(options), lines.Sink());
    publisher.Publish(MakeEvent("r1", 1, 1));
    // EXPECT rather than ASSERT, so the check for the password in the log still runs when the
    // connection fails.
    EXPECT_TRUE(WaitUntil(publisher, [](const Stats& s) { return s.events_stored == 1; }))
        << lines.Text();
    publisher.Stop();
    // This matches the bare word, so a log line using "right" in another sense would fail the test
    // too.
    EXPECT_TRUE(lines.With("right").empty()) << lines.Text();  // the password never
}

}  // namespace
}  // namespace velmora::gateway::nats
