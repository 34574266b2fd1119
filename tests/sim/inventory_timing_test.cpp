// The inventory timing model, and timed rounds on the in-process link's virtual clock: how
// long a round takes, the frame train it answers with, the scan-time cap, antenna by antenna
// (the Gen2 anti-collision itself: gen2_anticollision_test.cpp).
#include "sim/inventory_timing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "sim/gen2_anticollision.h"
#include "sim/gen2_inventory.h"
#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using test_support::SplitFrames;
using test_support::TestTag;
using namespace std::chrono_literals;

TEST(InventoryTiming, PlansRoundsAsTheModelSays) {
    const InventoryTiming t;  // start 4 ms, slot 0.4 ms, tag 2.5 ms
    struct Case {
        unsigned q;
        std::vector<std::size_t> tags;
        Microseconds limit;
        std::vector<Microseconds> reads;
        Microseconds duration;
    };
    const Case cases[] = {
        // One tag, one slot: start, then a frame of 1 slot and 1 read.
        {0, {1}, 1s, {6900us}, 6900us},
        // 4 tags, S = 4: the first frame reads round(4 x 0.75^3) = 2 (frame 1.6 + 5 ms), the
        // second round(2 x 0.75) = 2; reads evenly over each frame.
        {2, {4}, 1s, {7300us, 10600us, 13900us, 17200us}, 17200us},
        // The same round with a 10 ms limit: only the first read fits; the round ends there.
        {2, {4}, 10ms, {7300us}, 10ms},
        // Two antennas without tags: start and one empty frame each.
        {2, {0, 0}, 1s, {}, 11200us},
        // Q = 0 with 3 tags: every frame has one slot and reads one tag (collisions retried).
        {0, {3}, 1s, {6900us, 9800us, 12700us}, 12700us},
        // A tag on the second antenna only.
        {0, {0, 1}, 1s, {4400us + 6900us}, 11300us},
    };
    for (const Case& c : cases) {
        const RoundPlan plan = PlanRound(t, c.q, c.tags, c.limit);
        EXPECT_EQ(plan.read_at, c.reads) << "Q " << c.q << ", tags " << c.tags.size();
        EXPECT_EQ(plan.duration, c.duration) << "Q " << c.q;
    }
}

TEST(InventoryTiming, ReadsPerSecondAreThoseOfAReader) {
    // 200 tags at the Q a reader would choose (7: 128 slots) take a few hundred reads a second,
    // and Q 15 (32768 slots a frame) wastes the whole scan time on empty slots.
    const RoundPlan good = PlanRound(InventoryTiming{}, 7, {200}, 10s);
    const double rate = 200 / std::chrono::duration<double>(good.duration).count();
    EXPECT_GT(rate, 150);
    EXPECT_LT(rate, 500);
    const RoundPlan wasteful = PlanRound(InventoryTiming{}, 15, {200}, 1s);
    EXPECT_LT(wasteful.read_at.size(), 100u);
    EXPECT_EQ(wasteful.duration, 1s);
}

ReaderOptions TimedOptions() {
    ReaderOptions options;
    options.timed_inventory = true;
    return options;
}

class TimedInventory : public test_support::SimTest {
  protected:
    TimedInventory() : SimTest(TimedOptions()) {}
    void SetUp() override {
        std::vector<Gen2Tag> tags;
        for (std::uint8_t n = 1; n <= 40; ++n) {
            tags.push_back(TestTag(n));
            tags.back().rssi = static_cast<std::uint8_t>(100 + n);
            tags.back().antenna = n <= 30 ? 1 : 2;
        }
        SetTags(std::move(tags));
    }
    // The answer to an inventory, chunk by chunk, with the virtual time each chunk leaves.
    struct TimedChunk {
        Microseconds at;
        Bytes bytes;
    };
    // What a round of this request will do, from a copy of the reader's state.
    InventoryRound Planned(const Bytes& data) {
        return State([&](ReaderState& s) {
            ReaderState copy = s;
            return RunGen2Inventory(copy, *ParseInventoryRequest(data), link_.now());
        });
    }
    std::vector<TimedChunk> Inventory(const Bytes& data) {
        const Reply reply = link_.Exchange(BuildRequest(0xFF, 0x01, data));
        std::vector<TimedChunk> out;
        Microseconds at{0};
        for (const Chunk& chunk : reply.chunks) {
            at += chunk.delay;
            out.push_back({at, chunk.bytes});
        }
        return out;
    }
};

TEST_F(TimedInventory, ARoundTakesTheModelsTimeAsAFrameTrainAntennaByAntenna) {
    // Q 4, antennas 1 and 2 (three-byte block: target, antenna mask 0x03, scan time 50).
    const Bytes request = {0x04, 0x00, 0x00, 0x03, 50};
    const InventoryRound plan = Planned(request);
    ASSERT_EQ(plan.records.size(), 40u);
    const auto chunks = Inventory(request);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().at, plan.duration);
    std::size_t read = 0;
    std::set<std::uint8_t> first_antenna;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto frames = SplitFrames(chunks[i].bytes);
        ASSERT_EQ(frames.size(), 1u) << "one frame a chunk";
        const Bytes& f = frames[0];
        const bool last = i + 1 == chunks.size();
        EXPECT_EQ(f[3], last ? status::kInventoryDone : status::kMoreFrames);
        read += f[5];
        // Each frame leaves when its last tag has been read (the last at the round's end),
        // and its frame byte is the bit of the antenna its tags were read on.
        EXPECT_EQ(chunks[i].at, last ? plan.duration : plan.read_at[read - 1]) << "frame " << i;
        EXPECT_EQ(f[4], read <= 30 ? 0x01 : 0x02) << "frame " << i;
        // Records: L, EPC, RSSI of this read (the tag's own RSSI in a static field).
        for (std::size_t at = 6, k = 0; k < f[5]; ++k, at += f[at] + 2u) {
            const std::uint8_t n = f[at + f[at]];
            EXPECT_EQ(f[at + f[at] + 1], 100 + n);
            if (f[4] == 0x01) first_antenna.insert(n);
        }
    }
    EXPECT_EQ(read, 40u);
    EXPECT_EQ(first_antenna.size(), 30u) << "each of antenna 1's tags once";
    EXPECT_GE(chunks.size(), 3u);  // antenna 1's 30 records need two frames, antenna 2's one
    // The two antennas' inventories: each costs its start and its slots.
    const InventoryTiming t;
    const auto one = RunAnticollision(t, 4, 30, t.start, 5s, 0);
    EXPECT_GT(plan.duration, 2 * t.start + t.tag * 40);
    EXPECT_LT(plan.duration, 2 * t.start + one.end * 2);
}

TEST_F(TimedInventory, NeverLongerThanTheScanTime) {
    // Scan time 1 (100 ms) at Q 4: the round stops there with the tags read so far.
    const Bytes request = {0x04, 0x00, 0x00, 0x03, 1};
    const std::size_t planned = Planned(request).records.size();
    const auto chunks = Inventory(request);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().at, 100ms);
    std::size_t read = 0;
    for (const auto& chunk : chunks)
        read += SplitFrames(chunk.bytes)[0][5];
    EXPECT_EQ(read, planned);
    EXPECT_LT(read, 40u);
    EXPECT_GT(read, 20u);
    // Without the block the reader's own scan time holds (10: 1 s), and its antenna mask (1):
    // the 30 tags of antenna 1 are all read well within it.
    const InventoryRound own = Planned({0x04, 0x00});
    EXPECT_EQ(own.records.size(), 30u);
    EXPECT_EQ(Inventory({0x04, 0x00}).back().at, own.duration);
    EXPECT_LT(own.duration, 1s);
}

TEST_F(TimedInventory, ALongRoundSendsAFrameAtLeastEveryHalfSecond) {
    // Antennas slow to start (600 ms each) on four antennas with 3 tags on the first: the
    // round takes over 2.4 s, longer than the host waits for a first byte (1 s). The reader
    // keeps talking.
    SetTags({TestTag(1), TestTag(2), TestTag(3)});
    State([](ReaderState& s) { s.options.timing.start = 600ms; });
    const Bytes request = {0x0A, 0x00, 0x00, 0x0F, 30};
    const InventoryRound plan = Planned(request);
    ASSERT_GT(plan.duration, 2400ms);
    const auto chunks = Inventory(request);
    Microseconds before{0};
    std::size_t read = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_LE(chunks[i].at - before, 500ms) << "chunk " << i;
        before = chunks[i].at;
        const Bytes f = SplitFrames(chunks[i].bytes).at(0);
        EXPECT_EQ(f[3], i + 1 < chunks.size() ? status::kMoreFrames : status::kInventoryDone);
        read += f[5];
    }
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(chunks.back().at, plan.duration);
    // at 0.5 s (none read yet), 1 s (the three records, read at 0.6 s), 1.5 s, 2 s, the end
    EXPECT_EQ(chunks.size(), 5u);
}

TEST_F(TimedInventory, NoTagIsOneFrameAfterTheEmptyRound) {
    SetTags({});
    const auto chunks = Inventory({0x02, 0x00});
    ASSERT_EQ(chunks.size(), 1u);
    // The antenna's start, and empty slots from Q 2 down to an empty one at Q 0.
    const InventoryTiming t;
    EXPECT_EQ(chunks[0].at, t.start + RunAnticollision(t, 2, 0, 0us, 1s, 0).end);
    EXPECT_EQ(chunks[0].bytes.size(), 8u);  // Len 7: frame byte and count 0
}

TEST(TimedActiveMode, RecordsLeaveAsTagsAreReadAndRoundsFollowAtTheModelsRate) {
    auto reader = std::make_shared<SimulatedReader>(TimedOptions());
    reader->WithState([](ReaderState& s) {
        for (std::uint8_t n = 1; n <= 10; ++n)
            s.field.gen2.push_back(TestTag(n));
        s.settings.work_mode = work_mode::kActive;
        s.settings.inventory_interval = 1;  // 100 ms
        s.settings.auto_output = auto_output::kLinkOnly;
    });
    InProcessLink link(reader);
    // What the first round will read, from a copy of the reader's state.
    const InventoryRound plan = reader->WithState([&](ReaderState& s) {
        ReaderState copy = s;
        return RunGen2Inventory(copy, InventoryRequest{}, link.now() + 100ms);
    });
    ASSERT_EQ(plan.records.size(), 10u);
    // The first round starts after one interval; its ten records come one frame per tag,
    // spaced by the tags' read times.
    const Reply first = link.Advance(100ms);
    ASSERT_EQ(first.chunks.size(), 10u);
    Microseconds at{0};
    for (std::size_t i = 0; i < 10; ++i) {
        at += first.chunks[i].delay;
        EXPECT_EQ(at, plan.read_at[i]);
        EXPECT_EQ(SplitFrames(first.chunks[i].bytes)[0][2], kActiveModeCommand);
    }
    // The next round starts an interval after this one ended.
    const auto next = std::chrono::ceil<Milliseconds>(plan.duration) + 100ms;
    EXPECT_TRUE(link.Advance(next - 1ms).chunks.empty());
    EXPECT_EQ(link.Advance(1ms).chunks.size(), 10u);
}

// ISO 18000-6B inventories in a timed field: antenna by antenna at the Q that covers the
// busiest antenna, never past the scan time; the single inventory answers at its first read.
class TimedIso6b : public test_support::SimTest {
  protected:
    TimedIso6b() : SimTest(TimedOptions()) {}
    void Field(std::size_t on_first, std::size_t on_second) {
        std::vector<Iso6bTag> tags;
        for (std::size_t n = 0; n < on_first + on_second; ++n) {
            // Antenna 2's tags first in the field: the round still reads antenna 1 first.
            const std::uint8_t antenna = n < on_second ? 2 : 1;
            tags.push_back(
                Iso6bTag::Make({0xE0, 0x04, 0, 0, 0, 0, antenna, static_cast<std::uint8_t>(n)}));
            tags.back().antenna = antenna;
        }
        SetTags({}, std::move(tags));
        State([](ReaderState& state) { state.settings.antenna_mask = 0x03; });
    }
    // The answer's frames and the virtual time they leave after the request.
    std::pair<Microseconds, std::vector<Bytes>> Timed(std::uint8_t command, const Bytes& data) {
        const Reply reply = link_.Exchange(BuildRequest(0xFF, command, data));
        Microseconds at{0};
        Bytes joined;
        for (const Chunk& chunk : reply.chunks) {
            at += chunk.delay;
            joined.insert(joined.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        return {at, SplitFrames(joined)};
    }
    // A group select that compares no byte: every tag.
    const Bytes kEveryTag = {iso6b_condition::kEqual, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

TEST_F(TimedIso6b, ARoundTakesTheModelsTimeAntennaByAntenna) {
    Field(5, 3);
    const auto [at, frames] = Timed(0x51, kEveryTag);
    const RoundPlan plan = PlanRound(InventoryTiming{}, 3, {5, 3}, 1s);  // 2^3 covers 5
    EXPECT_EQ(at, plan.duration);
    ASSERT_EQ(frames.size(), 1u);
    const Bytes& f = frames[0];
    ASSERT_EQ(f[5], 8u);
    for (std::size_t i = 0; i < 8; ++i)  // antenna 1's five UIDs, then antenna 2's three
        EXPECT_EQ(f[6 + 8 * i + 6], i < 5 ? 1 : 2) << "UID " << i;

    const auto [first, single] = Timed(0x50, {});
    EXPECT_EQ(first, plan.read_at.front());
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0][3], status::kOk);
    EXPECT_EQ(single[0][5 + 8 + 1], 1);  // an antenna 1 tag: the first read

    SetTags({}, {});
    const auto [empty, none] = Timed(0x51, kEveryTag);
    EXPECT_EQ(empty, PlanRound(InventoryTiming{}, 0, {0, 0}, 1s).duration);
    EXPECT_EQ(none.at(0)[3], status::kNoTag);
}

TEST_F(TimedIso6b, NeverLongerThanTheScanTime) {
    Field(30, 0);
    State([](ReaderState& state) { state.settings.scan_time = 1; });  // 100 ms
    const auto [at, frames] = Timed(0x51, kEveryTag);
    EXPECT_EQ(at, 100ms);
    const std::size_t fit = PlanRound(InventoryTiming{}, 5, {30, 0}, 100ms).read_at.size();
    ASSERT_LT(fit, 30u);
    EXPECT_EQ(frames.at(0)[5], fit);
}

}  // namespace
}  // namespace velmora::sim
