// The watch on real links to the simulated reader: loopback TCP and a pseudo-terminal, with
// a peer that closes, a silent round, a spoiled answer, garbage before or after an answer, and
// a reader that goes away (another reader appears on another port) and comes back. For the rounds
// that succeed no tag event is lost or told twice; nothing is left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <velmora/reader.h>

#include "sim/fault.h"
#include "sim/posix/pty_server.h"
#include "sim/posix/tcp_server.h"
#include "sim/simulated_reader.h"
#include "sim/tag_file.h"

namespace {

using namespace std::chrono_literals;
using velmora::sim::SimulatedReader;

std::size_t Entries(const char* directory) {
    std::size_t n = 0;
    if (DIR* dir = opendir(directory)) {
        while (readdir(dir) != nullptr)
            ++n;
        closedir(dir);
    }
    return n;
}

std::shared_ptr<SimulatedReader> ReaderWith(const std::string& tags_json) {
    auto reader = std::make_shared<SimulatedReader>();
    reader->WithState([&](velmora::sim::ReaderState& state) {
        std::string error;
        EXPECT_TRUE(velmora::sim::ParseTagJson(tags_json, state.field, &error)) << error;
        state.settings.scan_time = 3;
    });
    return reader;
}

const char* kTags = R"({"gen2": [{"epc": "E20000000000000000000001"},
                                 {"epc": "E20000000000000000000002"},
                                 {"epc": "E20000000000000000000003"}]})";
const char* kOtherTags = R"({"gen2": [{"epc": "0BADC0DE0000000000000009"}]})";

struct Recorded {
    int type;
    std::string epc;
    std::uint32_t tagsInRound;
    int error;
};

class Events {
  public:
    static void Callback(void* user, const velmora_event* event) {
        auto* self = static_cast<Events*>(user);
        Recorded r{event->type, "", event->tags_in_round, event->error};
        if (event->tag != nullptr) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            for (int i = 0; i < event->tag->id_length; ++i) {
                r.epc += kHex[event->tag->id[i] >> 4];
                r.epc += kHex[event->tag->id[i] & 15];
            }
        }
        const std::lock_guard lock(self->mutex_);
        self->events_.push_back(r);
        self->changed_.notify_all();
    }

    // Waits until `done` holds over the events so far (at most `limit`).
    bool WaitFor(const std::function<bool(const std::vector<Recorded>&)>& done,
                 std::chrono::milliseconds limit = 15s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(events_); });
    }
    std::vector<Recorded> Copy() {
        const std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Recorded> events_;
};

std::size_t CountOf(const std::vector<Recorded>& events, int type) {
    std::size_t n = 0;
    for (const Recorded& e : events)
        n += e.type == type;
    return n;
}

// Every ROUND follows exactly its round's SEEN events, every tag appears once, and the
// watch begins with CONNECTED and ends with STOPPED.
void ExpectWholeRounds(const std::vector<Recorded>& events, std::size_t tags_in_field) {
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().type, VELMORA_EVENT_CONNECTED);
    EXPECT_EQ(events.back().type, VELMORA_EVENT_STOPPED);
    std::uint32_t seen = 0;
    std::set<std::string> appeared;
    for (const Recorded& e : events) {
        if (e.type == VELMORA_EVENT_SEEN) ++seen;
        if (e.type == VELMORA_EVENT_APPEARED) {
            EXPECT_TRUE(appeared.insert(e.epc).second) << "appeared twice: " << e.epc;
        }
        if (e.type == VELMORA_EVENT_ROUND) {
            EXPECT_EQ(seen, e.tagsInRound);
            EXPECT_EQ(e.tagsInRound, tags_in_field);
            seen = 0;
        }
        if (e.type == VELMORA_EVENT_LOST || e.type == VELMORA_EVENT_ERROR) {
            EXPECT_EQ(seen, 0u) << "reads of a failed round were told";
        }
    }
    EXPECT_EQ(appeared.size(), tags_in_field);
}

velmora_watch_options Options() {
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.report_rounds = 1;
    options.interval_ms = 10;
    options.gone_after_ms = 600000;
    options.reconnect_initial_ms = 20;
    options.reconnect_max_ms = 100;
    options.lost_after_no_answers = 1;
    return options;
}

auto RoundsAfter(std::size_t before, std::size_t more) {
    return [before, more](const std::vector<Recorded>& events) {
        return CountOf(events, VELMORA_EVENT_ROUND) >= before + more;
    };
}

TEST(WatchOverTcp, SurvivesPeerClosesSilenceSpoiledAnswersAndAReaderThatComesBack) {
    const std::size_t threads_before = Entries("/proc/self/task");
    const std::size_t fds_before = Entries("/proc/self/fd");
    auto sim = ReaderWith(kTags);
    auto server = std::make_unique<velmora::sim::posix::TcpServer>(sim);
    const std::uint16_t port = server->Start(0);

    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    const std::string uri = "tcp://127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(velmora_open(uri.c_str(), &reader, &detail), VELMORA_SUCCESS) << detail.message;
    Events events;
    velmora_watch* watch = nullptr;
    const velmora_watch_options options = Options();
    ASSERT_EQ(velmora_watch_start(reader, &options, &Events::Callback, &events, &watch),
              VELMORA_SUCCESS);
    ASSERT_TRUE(events.WaitFor(RoundsAfter(0, 2)));

    // The peer closes after an answer: the next round finds the link lost.
    sim->faults().Add(*velmora::sim::ParseFaultRule("cmd=0x01,times=1,close"));
    ASSERT_TRUE(
        events.WaitFor([](const auto& e) { return CountOf(e, VELMORA_EVENT_RECONNECTED) >= 1; }));
    std::size_t rounds = CountOf(events.Copy(), VELMORA_EVENT_ROUND);
    ASSERT_TRUE(events.WaitFor(RoundsAfter(rounds, 2)));

    // A spoiled answer (bad CRC) is an error of that round only; a silent round is a lost link
    // here.
    sim->faults().Add(*velmora::sim::ParseFaultRule("cmd=0x01,times=1,crc"));
    sim->faults().Add(*velmora::sim::ParseFaultRule("cmd=0x01,times=1,silent"));
    ASSERT_TRUE(
        events.WaitFor([](const auto& e) { return CountOf(e, VELMORA_EVENT_RECONNECTED) >= 2; }));
    rounds = CountOf(events.Copy(), VELMORA_EVENT_ROUND);
    ASSERT_TRUE(events.WaitFor(RoundsAfter(rounds, 2)));

    // The reader goes away; another one answers on another port; the watch keeps knocking
    // at its own reader's port and takes none of the other's tags.
    server->Stop();
    auto other = ReaderWith(kOtherTags);
    velmora::sim::posix::TcpServer other_server(other);
    other_server.Start(0);
    ASSERT_TRUE(events.WaitFor([](const auto& e) {
        std::size_t attempts = 0;
        for (const Recorded& r : e)
            attempts += r.type == VELMORA_EVENT_RECONNECTING;
        return attempts >= 5;
    }));
    EXPECT_EQ(velmora_link_state_of(reader), VELMORA_LINK_RECONNECTING);
    server = std::make_unique<velmora::sim::posix::TcpServer>(sim);
    server->Start(port);
    ASSERT_TRUE(
        events.WaitFor([](const auto& e) { return CountOf(e, VELMORA_EVENT_RECONNECTED) >= 3; }));
    rounds = CountOf(events.Copy(), VELMORA_EVENT_ROUND);
    ASSERT_TRUE(events.WaitFor(RoundsAfter(rounds, 2)));

    EXPECT_EQ(velmora_watch_stop(watch), VELMORA_SUCCESS);
    const std::vector<Recorded> all = events.Copy();
    ExpectWholeRounds(all, 3);
    for (const Recorded& e : all)
        EXPECT_NE(e.epc, "0BADC0DE0000000000000009");
    EXPECT_EQ(CountOf(all, VELMORA_EVENT_ERROR), 1u);
    std::uint64_t done = 0, failed = 0, reconnects = 0;
    velmora_watch_counters(watch, &done, &failed, &reconnects);
    EXPECT_EQ(reconnects, 3u);

    velmora_watch_free(watch);
    velmora_close(reader);
    other_server.Stop();
    server->Stop();
    server.reset();
    EXPECT_EQ(Entries("/proc/self/task"), threads_before);
    EXPECT_EQ(Entries("/proc/self/fd"), fds_before);
}

TEST(WatchOverPty, GivesUpWhenTheDeviceIsGoneForGood) {
    const std::size_t fds_before = Entries("/proc/self/fd");
    auto sim = ReaderWith(kTags);
    auto pty = std::make_unique<velmora::sim::posix::PtyServer>(sim);
    // The reader is reached through a link of the test's own, which goes with the device: a
    // freed pty number is soon another test's pty, which an attempt to reconnect would reach.
    char directory[] = "/tmp/velmora-watch-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string device = std::string(directory) + "/reader";
    ASSERT_EQ(symlink(pty->Start().c_str(), device.c_str()), 0);
    const std::string uri = "serial:" + device;

    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    ASSERT_EQ(velmora_open(uri.c_str(), &reader, &detail), VELMORA_SUCCESS) << detail.message;
    Events events;
    velmora_watch* watch = nullptr;
    velmora_watch_options options = Options();
    options.reconnect_limit = 2;
    ASSERT_EQ(velmora_watch_start(reader, &options, &Events::Callback, &events, &watch),
              VELMORA_SUCCESS);
    ASSERT_TRUE(events.WaitFor(RoundsAfter(0, 2)));
    sim->faults().Add(*velmora::sim::ParseFaultRule("cmd=0x01,times=1,crc"));
    ASSERT_TRUE(events.WaitFor([](const auto& e) { return CountOf(e, VELMORA_EVENT_ERROR) >= 1; }));
    const std::size_t rounds = CountOf(events.Copy(), VELMORA_EVENT_ROUND);
    ASSERT_TRUE(events.WaitFor(RoundsAfter(rounds, 1)));

    unlink(device.c_str());  // the device is gone, and its path with it
    pty->Stop();
    EXPECT_EQ(velmora_watch_wait(watch, 20000), VELMORA_ERROR_LINK_CLOSED);
    const std::vector<Recorded> all = events.Copy();
    ExpectWholeRounds(all, 3);
    EXPECT_EQ(all.back().error, VELMORA_ERROR_LINK_CLOSED);
    // Two attempts to reconnect, as the limit says, and none of them reached a reader.
    EXPECT_EQ(CountOf(all, VELMORA_EVENT_RECONNECTING), 2u);
    EXPECT_EQ(CountOf(all, VELMORA_EVENT_RECONNECTED), 0u);
    EXPECT_EQ(velmora_link_state_of(reader), VELMORA_LINK_LOST);

    velmora_watch_free(watch);
    velmora_close(reader);
    pty.reset();
    rmdir(directory);
    EXPECT_EQ(Entries("/proc/self/fd"), fds_before);
}

// Bytes that are not the answer, in front of it or behind it, on either link: the round they
// spoil is an error of its own, the next rounds read the field again, and nothing of the
// spoiled round is told. (Each case waits out one receive limit, about 5 s.)
struct Garbage {
    const char* name;
    bool tcp;
    const char* rule;
};

class WatchWithGarbage : public ::testing::TestWithParam<Garbage> {};

TEST_P(WatchWithGarbage, SpoilsOneRoundOnly) {
    auto sim = ReaderWith(kTags);
    std::unique_ptr<velmora::sim::posix::TcpServer> tcp;
    std::unique_ptr<velmora::sim::posix::PtyServer> pty;
    std::string uri;
    if (GetParam().tcp) {
        tcp = std::make_unique<velmora::sim::posix::TcpServer>(sim);
        uri = "tcp://127.0.0.1:" + std::to_string(tcp->Start(0));
    } else {
        pty = std::make_unique<velmora::sim::posix::PtyServer>(sim);
        uri = "serial:" + pty->Start();
    }
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    ASSERT_EQ(velmora_open(uri.c_str(), &reader, &detail), VELMORA_SUCCESS) << detail.message;
    Events events;
    velmora_watch* watch = nullptr;
    const velmora_watch_options options = Options();
    ASSERT_EQ(velmora_watch_start(reader, &options, &Events::Callback, &events, &watch),
              VELMORA_SUCCESS);
    ASSERT_TRUE(events.WaitFor(RoundsAfter(0, 2)));
    sim->faults().Add(*velmora::sim::ParseFaultRule(GetParam().rule));
    const std::size_t rounds = CountOf(events.Copy(), VELMORA_EVENT_ROUND);
    ASSERT_TRUE(events.WaitFor(RoundsAfter(rounds, 3), 30s));
    EXPECT_EQ(velmora_watch_stop(watch), VELMORA_SUCCESS);
    const std::vector<Recorded> all = events.Copy();
    ExpectWholeRounds(all, 3);
    // The answer's frames are followed by the start of one that never ends: the round waits
    // out its limit and fails as incomplete, without losing the link.
    EXPECT_EQ(CountOf(all, VELMORA_EVENT_LOST), 0u);
    EXPECT_EQ(CountOf(all, VELMORA_EVENT_RECONNECTED), 0u);
    ASSERT_EQ(CountOf(all, VELMORA_EVENT_ERROR), 1u);
    for (const Recorded& e : all)
        if (e.type == VELMORA_EVENT_ERROR) {
            EXPECT_EQ(e.error, VELMORA_ERROR_INCOMPLETE);
        }
    velmora_watch_free(watch);
    velmora_close(reader);
}

INSTANTIATE_TEST_SUITE_P(
    Links, WatchWithGarbage,
    ::testing::Values(Garbage{"TcpBefore", true, "cmd=0x01,times=1,before=AA55"},
                      Garbage{"TcpAfter", true, "cmd=0x01,times=1,after=00"},
                      Garbage{"PtyBefore", false, "cmd=0x01,times=1,before=AA55"},
                      Garbage{"PtyAfter", false, "cmd=0x01,times=1,after=00"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TcpReader, OpensByHostNameTryingEachAddressAndReachesIpv6) {
    auto sim = ReaderWith(kTags);
    velmora::sim::posix::TcpServer server(sim);  // listens on 127.0.0.1 only
    const std::string port = std::to_string(server.Start(0));
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    // "localhost" may resolve to ::1 first, where nothing listens: the next address serves.
    ASSERT_EQ(velmora_open(("tcp://localhost:" + port).c_str(), &reader, &detail), VELMORA_SUCCESS)
        << detail.message;
    velmora_close(reader);
    // Nothing listens on ::1 at that port: refused, told as such.
    const int status = velmora_open(("tcp://[::1]:" + port).c_str(), &reader, &detail);
    EXPECT_TRUE(status == VELMORA_ERROR_LINK_CLOSED || status == VELMORA_ERROR_NOT_FOUND)
        << status << " " << detail.message;
    EXPECT_NE(std::string(detail.message).find("tcp://[::1]:" + port), std::string::npos)
        << detail.message;
}

TEST(SerialReader, TheLineFollowsTheReadersNewBaudRate) {
    auto sim = ReaderWith(kTags);
    velmora::sim::posix::PtyServer pty(sim);
    const std::string uri = "serial:" + pty.Start() + "?baud=57600";
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    ASSERT_EQ(velmora_open(uri.c_str(), &reader, &detail), VELMORA_SUCCESS) << detail.message;
    ASSERT_EQ(velmora_set_baud(reader, 115200), VELMORA_SUCCESS);
    // The simulated line takes the new rate just after its answer has gone out, on its own
    // thread: the answer can reach us first.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (pty.baud_index() != 6 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pty.baud_index(), 6);
    velmora_reader_info info{};
    ASSERT_EQ(velmora_get_info(reader, &info), VELMORA_SUCCESS);
    EXPECT_EQ(info.baud, 115200u);
    ASSERT_EQ(velmora_reconnect(reader), VELMORA_SUCCESS);  // reopens at the new rate
    EXPECT_EQ(velmora_set_baud(reader, 14400), VELMORA_ERROR_PARAMETER);
    velmora_close(reader);
}

}  // namespace
