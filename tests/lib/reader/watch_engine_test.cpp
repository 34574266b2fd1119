// The watch engine on a fake clock with a scripted reader: the events and their order, gone
// detection, reconnect timing, limits; and the stop latency on the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "reader/watch_engine.h"

namespace velmora::reader {
namespace {

// Time that moves only when a pause or a scripted round adds to it. Nothing sleeps, so the tests
// can expect exact milliseconds.
class FakeClock final : public WatchClock {
  public:
    std::int64_t NowMs() override { return now; }
    // Record takes the same constant off again to get fake milliseconds; the two must change
    // together.
    std::int64_t WallMs() override { return 1'700'000'000'000 + now; }
    void Pause(std::unique_lock<std::mutex>&, std::condition_variable&, std::int64_t ms,
               const bool& stop) override {
        // The whole pause passes at once. With a stop already asked for, no time passes, as a real
        // pause would end early. The lock and the condition are not needed, since engine and test
        // share one thread.
        if (!stop) now += ms;
    }
    std::int64_t now = 0;
};

struct Round {
    int kind = VELMORA_SUCCESS;
    std::vector<std::uint8_t> tags;  // one byte of EPC per tag
    // Part of all expected times: a tag read in a first round that starts at 0 is seen at 10.
    std::int64_t takesMs = 10;
};

// Plays back scripted rounds and reconnect results in order and notes what the engine asked for.
// It moves the shared clock itself, so a round takes time as the engine sees it.
class ScriptedSource final : public WatchSource {
  public:
    explicit ScriptedSource(FakeClock& clock) : clock_(clock) {}

    int Round(const velmora_inventory_options&, velmora_tag* tags, std::size_t capacity,
              std::size_t* count) override {
        ++roundsRun;
        // Past the end of the script, rounds succeed with no tags and take no time, so a test need
        // only script the rounds it cares about.
        if (rounds.empty()) {
            *count = 0;
            return VELMORA_SUCCESS;
        }
        // The word struct is needed because the method Round hides the type of the same name
        // inside this class. The round is copied since pop_front destroys the original.
        const struct Round round = rounds.front();
        rounds.pop_front();
        // Moved before the tags are stamped, so they carry the time at which the round ended.
        clock_.now += round.takesMs;
        *count = round.tags.size();
        for (std::size_t i = 0; i < round.tags.size() && i < capacity; ++i) {
            std::memset(&tags[i], 0, sizeof tags[i]);
            tags[i].protocol = VELMORA_GEN2;
            tags[i].id_length = 1;
            tags[i].id[0] = round.tags[i];
            // Makes the RSSI follow from the ID, so a test can tell whose value it sees: tag 1 has
            // 101.
            tags[i].rssi = static_cast<std::uint8_t>(100 + round.tags[i]);
            tags[i].antenna = 1;
            tags[i].time_ms = clock_.WallMs();
        }
        return round.kind;
    }
    int Reconnect() override {
        // Noted before the result is looked up, so failed attempts are in the list too.
        reconnectTimes.push_back(clock_.now);
        if (reconnects.empty()) return VELMORA_SUCCESS;
        const int kind = reconnects.front();
        reconnects.pop_front();
        return kind;
    }
    void SetLinkState(int state) override { states.push_back(state); }

    std::deque<struct Round> rounds;
    std::deque<int> reconnects;
    std::vector<std::int64_t> reconnectTimes;
    std::vector<int> states;
    int roundsRun = 0;

  private:
    FakeClock& clock_;
};

// The values a test needs, copied out of an event while the callback runs, so that no pointer of
// the event is kept.
struct Seen {
    int type;
    std::int64_t at;  // fake ms
    int tag;          // -1: no tag
    std::uint64_t count;
    int error;
    std::uint32_t attempt, delay;
};

class WatchEngineTest : public ::testing::Test {
  protected:
    // Static because the engine takes a plain function pointer; the fixture comes back through
    // user.
    static void Record(void* user, const velmora_event* event) {
        auto* self = static_cast<WatchEngineTest*>(user);
        self->events.push_back({event->type, event->time_ms - 1'700'000'000'000,
                                event->tag != nullptr ? event->tag->id[0] : -1,
                                event->entry != nullptr ? event->entry->count : 0, event->error,
                                event->attempt, event->delay_ms});
        // Called after the event is stored, so a hook that stops the engine doesn't lose the event
        // that set it off.
        if (self->onEvent) self->onEvent(*event);
    }
    int Run(velmora_watch_options options) {
        // The engine is stored before it runs, so onEvent can call it during the run and a test
        // can ask for its tags and counters afterwards.
        engine =
            std::make_unique<WatchEngine>(WatchDefaults(&options), source, clock, &Record, this, 7);
        return engine->Run();
    }
    std::vector<int> Types() const {
        std::vector<int> types;
        for (const Seen& e : events)
            types.push_back(e.type);
        return types;
    }

    FakeClock clock;
    // Holds a reference to clock, so clock must stay declared before it.
    ScriptedSource source{clock};
    std::unique_ptr<WatchEngine> engine;
    std::vector<Seen> events;
    std::function<void(const velmora_event&)> onEvent;
};

TEST_F(WatchEngineTest, TellsAppearedSeenAndGoneInOrder) {
    // Tag 2 is missing from rounds two to five, which is longer than gone_after_ms. Tag 1 is in
    // every round and never goes.
    source.rounds = {{VELMORA_SUCCESS, {1, 2}}, {VELMORA_SUCCESS, {1}}, {VELMORA_SUCCESS, {1}},
                     {VELMORA_SUCCESS, {1}},    {VELMORA_SUCCESS, {1}}, {VELMORA_SUCCESS, {1, 2}}};
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.rounds = 6;
    options.interval_ms = 1000;
    options.gone_after_ms = 2500;
    EXPECT_EQ(Run(options), 0);
    using T = std::vector<int>;
    EXPECT_EQ(Types(),
              (T{VELMORA_EVENT_CONNECTED, VELMORA_EVENT_APPEARED, VELMORA_EVENT_SEEN,
                 VELMORA_EVENT_APPEARED, VELMORA_EVENT_SEEN, VELMORA_EVENT_SEEN, VELMORA_EVENT_SEEN,
                 VELMORA_EVENT_GONE, VELMORA_EVENT_SEEN, VELMORA_EVENT_SEEN, VELMORA_EVENT_SEEN,
                 VELMORA_EVENT_APPEARED, VELMORA_EVENT_SEEN, VELMORA_EVENT_STOPPED}));
    // Tag 2 was last seen at 10 ms: gone exactly 2500 ms later, in the middle of a pause.
    EXPECT_EQ(events[7].tag, 2);
    // The deadline falls between the third and the fourth round. The engine must cut its 1000 ms
    // pause there; checking only after rounds would report the tag late.
    EXPECT_EQ(events[7].at, 2510);
    EXPECT_EQ(events[7].count, 1u);
    EXPECT_EQ(events[10].count, 6u);  // tag 1's sixth read
    // Going away does not reset the entry: the count goes on from 1 to 2, and the first-seen time
    // checked below is still that of round one.
    EXPECT_EQ(events[12].count, 2u);  // tag 2 again, after it had gone

    velmora_tag_entry entries[4];
    ASSERT_EQ(engine->Tags(entries, 4), 2u);
    EXPECT_EQ(entries[0].count, 6u);
    EXPECT_EQ(entries[0].peak_rssi, 101);
    EXPECT_EQ(entries[0].antennas, 1u);
    EXPECT_EQ(entries[1].count, 2u);
    EXPECT_EQ(entries[1].present, 1);
    EXPECT_LT(entries[1].first_seen_ms, entries[1].last_seen_ms);
}

TEST_F(WatchEngineTest, ReconnectsWithAPauseThatDoublesToTheCeilingWithJitter) {
    source.rounds = {{VELMORA_ERROR_LINK_CLOSED, {}}, {VELMORA_SUCCESS, {5}}};
    source.reconnects = {VELMORA_ERROR_NOT_FOUND, VELMORA_ERROR_NOT_FOUND, VELMORA_ERROR_NOT_FOUND,
                         VELMORA_ERROR_NOT_FOUND, VELMORA_ERROR_NOT_FOUND, VELMORA_SUCCESS};
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.rounds = 2;
    options.reconnect_initial_ms = 100;
    options.reconnect_max_ms = 1000;
    options.gone_after_ms = 100000;
    EXPECT_EQ(Run(options), 0);

    std::vector<std::uint32_t> delays;
    for (const Seen& e : events) {
        if (e.type == VELMORA_EVENT_RECONNECTING) {
            EXPECT_EQ(e.attempt, delays.size() + 1);
            delays.push_back(e.delay);
        }
    }
    // Each pause doubles the one before; after 800 it would be 1600, so the ceiling of 1000 holds
    // from then on.
    const std::uint32_t bases[] = {100, 200, 400, 800, 1000, 1000};
    ASSERT_EQ(delays.size(), 6u);
    for (std::size_t i = 0; i < delays.size(); ++i) {
        EXPECT_LE(delays[i], bases[i]) << i;
        // Jitter only shortens a pause, by a fifth at most: for a base of 400 the delay lies
        // between 320 and 400.
        EXPECT_GE(delays[i], bases[i] - bases[i] / 5) << i;
    }
    // Each attempt comes after its pause.
    std::int64_t at = 10;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        // Starts from 10, when the failed round ended. Failed attempts take no fake time here, so
        // each attempt falls exactly at the sum of the delays so far.
        at += delays[i];
        EXPECT_EQ(source.reconnectTimes[i], at) << i;
    }
    using T = std::vector<int>;
    const T types = Types();
    EXPECT_EQ(types[1], VELMORA_EVENT_LOST);
    EXPECT_EQ(events[1].error, VELMORA_ERROR_LINK_CLOSED);
    // The run ends with RECONNECTED, APPEARED, SEEN and STOPPED, hence the count from the back.
    EXPECT_EQ(types[types.size() - 4], VELMORA_EVENT_RECONNECTED);
    EXPECT_EQ(types[types.size() - 3], VELMORA_EVENT_APPEARED);
    // The state is set once for the whole outage, not again for each of the six attempts.
    EXPECT_EQ(source.states, (T{VELMORA_LINK_RECONNECTING, VELMORA_LINK_CONNECTED}));
    std::uint64_t rounds = 0, failed = 0, reconnects = 0;
    engine->Counters(&rounds, &failed, &reconnects);
    // The failed round is counted apart, yet it used up one of the two that options.rounds allows.
    // Reconnects counts the one that worked, not the attempts.
    EXPECT_EQ(rounds, 1u);
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(reconnects, 1u);
}

TEST_F(WatchEngineTest, ARunOfNoAnswersIsALostLinkAndOtherFailuresAreErrors) {
    // The CRC error and two missing answers make three failures in a row but no lost link, since
    // only missing answers count towards it. The good round then starts the count anew, and the
    // third missing answer after it gives LOST in place of ERROR.
    source.rounds = {{VELMORA_ERROR_CRC, {}},       {VELMORA_ERROR_NO_ANSWER, {}},
                     {VELMORA_ERROR_NO_ANSWER, {}}, {VELMORA_SUCCESS, {}},
                     {VELMORA_ERROR_NO_ANSWER, {}}, {VELMORA_ERROR_NO_ANSWER, {}},
                     {VELMORA_ERROR_NO_ANSWER, {}}};
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.rounds = 7;
    Run(options);
    using T = std::vector<int>;
    EXPECT_EQ(Types(),
              (T{VELMORA_EVENT_CONNECTED, VELMORA_EVENT_ERROR, VELMORA_EVENT_ERROR,
                 VELMORA_EVENT_ERROR, VELMORA_EVENT_ERROR, VELMORA_EVENT_ERROR, VELMORA_EVENT_LOST,
                 VELMORA_EVENT_RECONNECTING, VELMORA_EVENT_RECONNECTED, VELMORA_EVENT_STOPPED}));
    EXPECT_EQ(events[1].error, VELMORA_ERROR_CRC);
    EXPECT_EQ(events[6].error, VELMORA_ERROR_NO_ANSWER);
}

TEST_F(WatchEngineTest, GivesUpAfterTheReconnectLimit) {
    source.rounds = {{VELMORA_ERROR_LINK_CLOSED, {}}};
    source.reconnects = {VELMORA_ERROR_NOT_FOUND, VELMORA_ERROR_NOT_FOUND, VELMORA_ERROR_NOT_FOUND};
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.reconnect_limit = 2;
    // The result is the error that lost the link, not the NOT_FOUND of the attempts that followed.
    EXPECT_EQ(Run(options), VELMORA_ERROR_LINK_CLOSED);
    // Three failures are scripted, so a third attempt would show here.
    EXPECT_EQ(source.reconnectTimes.size(), 2u);
    EXPECT_EQ(source.states.back(), VELMORA_LINK_LOST);
    EXPECT_EQ(events.back().type, VELMORA_EVENT_STOPPED);
    EXPECT_EQ(events.back().error, VELMORA_ERROR_LINK_CLOSED);
}

TEST_F(WatchEngineTest, EndsAtItsDurationWithoutPausingPastIt) {
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.duration_ms = 1000;
    options.interval_ms = 300;
    Run(options);
    EXPECT_EQ(source.roundsRun, 4);  // at 0, 310, 620, 930
    // The last pause is cut to the time left; a full 300 ms would carry the clock past 1000.
    EXPECT_EQ(clock.now, 1000);
}

TEST_F(WatchEngineTest, AStopFromTheCallbackEndsAfterTheRoundInHand) {
    source.rounds = {{VELMORA_SUCCESS, {1, 2, 3}}, {VELMORA_SUCCESS, {4}}};
    onEvent = [&](const velmora_event& event) {
        // Runs for each of the three tags, so the engine is asked to stop three times, from inside
        // its own callback.
        if (event.type == VELMORA_EVENT_APPEARED) engine->RequestStop();
    };
    Run(VELMORA_WATCH_OPTIONS_INIT);
    // The round that completed is taken whole; no round starts after the stop.
    int appeared = 0;
    for (const Seen& e : events)
        appeared += e.type == VELMORA_EVENT_APPEARED;
    EXPECT_EQ(appeared, 3);
    EXPECT_EQ(source.roundsRun, 1);
    EXPECT_EQ(events.back().type, VELMORA_EVENT_STOPPED);
}

// On the real clock: a stop during a round that takes 300 ms returns when it ends, not after
// the 10 s interval or a reconnect pause.
class SlowSource final : public WatchSource {
  public:
    int Round(const velmora_inventory_options&, velmora_tag*, std::size_t,
              std::size_t* count) override {
        // A sleep that a stop can't cut short, like an exchange already under way with a reader.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        *count = 0;
        roundEnded = std::chrono::steady_clock::now();
        // With lost_after_no_answers at 1, this one result loses the link and leads to the
        // reconnect pause of 10 s. A stop that did not cut that pause would miss the limit by far.
        return VELMORA_ERROR_NO_ANSWER;
    }
    int Reconnect() override { return VELMORA_ERROR_NOT_FOUND; }
    void SetLinkState(int) override {}
    std::chrono::steady_clock::time_point roundEnded;
};

TEST(WatchStop, ReturnsWithinTheExchangeInFlight) {
    SlowSource source;
    SystemWatchClock clock;
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.interval_ms = 10000;
    options.lost_after_no_answers = 1;
    options.reconnect_initial_ms = 10000;
    WatchEngine engine(WatchDefaults(&options), source, clock, nullptr, nullptr, 1);
    std::thread runner([&] { engine.Run(); });
    // Gives the runner time to enter the round, so the stop comes while the 300 ms are still
    // running.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine.RequestStop();
    // Must come before roundEnded is read: the runner thread writes it, and the join is what makes
    // it visible here without a race.
    runner.join();
    const auto late = std::chrono::steady_clock::now() - source.roundEnded;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(late).count(), 50);
}

}  // namespace
}  // namespace velmora::reader
