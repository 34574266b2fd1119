// Gen2 anti-collision as the simulated reader runs it: slots, the Q that adapts, the scan-time
// limit; and over rounds, sessions and inventoried flags, so that a large field is read whole.
#include "sim/gen2_anticollision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "sim/gen2_inventory.h"
#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using namespace std::chrono_literals;

TEST(Anticollision, SlotsAndTimesOfSmallRounds) {
    const InventoryTiming t;  // slot 0.4 ms, read 2.5 ms, collision 0.7 ms
    struct Case {
        const char* what;
        unsigned q;
        std::size_t tags;
        SlotCounts slots;
        Microseconds end;
    };
    const Case cases[] = {
        // Nothing answers at Q 0: one empty slot ends it.
        {"no tag at Q 0", 0, 0, {1, 0, 0}, 400us},
        // One tag at Q 0 replies in the one slot; then an empty slot at Q 0.
        {"one tag at Q 0", 0, 1, {1, 1, 0}, 2900us},
        // Every empty slot lowers Qfp by 0.3 from 4 (QueryAdjust at 3.4, 2.2, 1.3, 0.4): 12
        // empty slots bring it under 0.5, the 13th, at Q 0, ends the inventory.
        {"no tag at Q 4", 4, 0, {13, 0, 0}, 5200us},
    };
    for (const Case& c : cases) {
        const AntennaReads reads = RunAnticollision(t, c.q, c.tags, 0us, 1s, 1);
        EXPECT_EQ(reads.slots.empty, c.slots.empty) << c.what;
        EXPECT_EQ(reads.slots.single, c.slots.single) << c.what;
        EXPECT_EQ(reads.slots.collided, c.slots.collided) << c.what;
        EXPECT_EQ(reads.end, c.end) << c.what;
        EXPECT_FALSE(reads.cut) << c.what;
    }
}

// Without a limit every tag is read exactly once, whatever Q the round starts at; the slots it
// takes are near the e x n that a Gen2 inventory of n tags needs at the best Q, and the reads
// come at a reader's rate (a few hundred a second).
TEST(Anticollision, ReadsEveryTagOnceInAboutTheSlotsGen2Needs) {
    const InventoryTiming t;
    for (const std::size_t n : {1u, 19u, 200u, 1000u, 3000u}) {
        for (const unsigned q : {0u, 4u, 15u}) {
            const AntennaReads reads = RunAnticollision(t, q, n, 0us, 3600s, n * 31 + q);
            std::vector<std::size_t> read = reads.read;
            std::sort(read.begin(), read.end());
            std::vector<std::size_t> all(n);
            std::iota(all.begin(), all.end(), 0);
            EXPECT_EQ(read, all) << n << " tags from Q " << q;
            EXPECT_EQ(reads.slots.single, n);
            EXPECT_TRUE(std::is_sorted(reads.read_at.begin(), reads.read_at.end()));
            if (n < 200) continue;
            const double per_tag = static_cast<double>(reads.slots.total()) / n;
            EXPECT_GT(per_tag, 2.0) << n << " tags from Q " << q;
            EXPECT_LT(per_tag, std::exp(1.0) * 1.35) << n << " tags from Q " << q;
            const double rate = n / std::chrono::duration<double>(reads.end).count();
            EXPECT_GT(rate, 200) << n << " tags from Q " << q;
            EXPECT_LT(rate, 400) << n << " tags from Q " << q;
            EXPECT_EQ(reads.final_q, 0u);
        }
    }
}

TEST(Anticollision, QAdaptsToTheTagsThatAnswer) {
    const InventoryTiming t;
    // 3,000 tags from Q 4: collisions raise Q towards log2(3000) = 11.6 before many reads.
    const AntennaReads many = RunAnticollision(t, 4, 3000, 0us, 100ms, 5);
    EXPECT_TRUE(many.cut);
    EXPECT_GE(many.final_q, 10u);
    EXPECT_LE(many.final_q, 13u);
    // 19 tags from Q 15 (32,768 slots a frame): empty slots bring Q down at once.
    const AntennaReads few = RunAnticollision(t, 15, 19, 0us, 1s, 5);
    EXPECT_EQ(few.slots.single, 19u);
    EXPECT_LT(few.slots.total(), 150u);
}

TEST(Anticollision, TheLimitEndsItAndTheSeedDecidesTheOrder) {
    const InventoryTiming t;
    const AntennaReads cut = RunAnticollision(t, 4, 1000, 4ms, 1s, 9);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.end, 1s);
    ASSERT_FALSE(cut.read_at.empty());
    EXPECT_GT(cut.read_at.front(), 4ms);
    EXPECT_LE(cut.read_at.back(), 1s);
    EXPECT_GT(cut.read.size(), 200u);
    EXPECT_LT(cut.read.size(), 400u);
    EXPECT_EQ(RunAnticollision(t, 4, 1000, 4ms, 1s, 9).read, cut.read);
    EXPECT_NE(RunAnticollision(t, 4, 1000, 4ms, 1s, 10).read, cut.read);
}

// Rounds on a field, as the reader API asks for them by default (Q 4, session 0, target A, the
// reader's scan time of 1 s), each at its own moment of the in-process link's virtual clock.
class LargeField : public test_support::SimTest {
  protected:
    explicit LargeField(bool timed = true) : SimTest(Options(timed)) {}
    static ReaderOptions Options(bool timed) {
        ReaderOptions options;
        options.timed_inventory = timed;
        return options;
    }
    void Field(std::size_t n) {
        std::vector<Gen2Tag> tags;
        for (std::size_t i = 0; i < n; ++i) {
            Gen2Tag tag = test_support::TestTag(0);
            tag.SetEpc({0x30, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(i >> 8),
                        static_cast<std::uint8_t>(i)});
            tags.push_back(std::move(tag));
        }
        SetTags(std::move(tags));
    }
    // One inventory; the EPCs it reported, and how long it took.
    std::vector<std::string> Round(const Bytes& data, Microseconds* took = nullptr) {
        const Reply reply = link_.Exchange(BuildRequest(0xFF, 0x01, data));
        Microseconds at{0};
        Bytes joined;
        for (const Chunk& chunk : reply.chunks) {
            at += chunk.delay;
            joined.insert(joined.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        if (took) *took = at;
        std::vector<std::string> epcs;
        for (const Bytes& frame : test_support::SplitFrames(joined)) {
            for (std::size_t pos = 6; pos + 2 < frame.size();) {
                const std::size_t length = frame[pos];
                epcs.push_back(ToHex(ByteView(frame).subspan(pos + 1, length)));
                pos += length + 2;
            }
        }
        link_.Advance(std::chrono::duration_cast<Milliseconds>(at) + 10ms);
        return epcs;
    }
    // Rounds until every tag was read; how many it took.
    std::size_t RoundsToReadWhole(std::size_t n, const Bytes& request, std::size_t most) {
        std::set<std::string> seen;
        for (std::size_t round = 1; round <= most; ++round) {
            for (const std::string& epc : Round(request))
                seen.insert(epc);
            if (seen.size() == n) return round;
        }
        ADD_FAILURE() << seen.size() << " of " << n << " tags after " << most << " rounds";
        return most;
    }
};

TEST_F(LargeField, AThousandAndThreeThousandTagsAreReadWholeOverRounds) {
    struct Case {
        std::size_t tags;
        Bytes request;
        std::size_t most;  // rounds: far more than the draws need, far fewer than "never"
    };
    const Case cases[] = {
        {1000, {0x04, 0x00}, 60},  // the defaults: S0, every round afresh
        {3000, {0x04, 0x00}, 200},
        {1000, {0x04, 0x01, 0x00, 0x00, 0x0A}, 60},  // S1: tags read stay quiet for 2 s
        {3000, {0x04, 0x01, 0x00, 0x00, 0x0A}, 200},
    };
    for (const Case& c : cases) {
        Field(c.tags);
        SCOPED_TRACE(std::to_string(c.tags) + " tags, session " + std::to_string(c.request[1]));
        const std::size_t rounds = RoundsToReadWhole(c.tags, c.request, c.most);
        EXPECT_GT(rounds, 1u);
        link_.Advance(3s);  // every S1 flag back to A
    }
}

TEST_F(LargeField, EachRoundReadsOtherTagsNotTheSameFirstOnes) {
    Field(3000);
    const auto first = Round({0x04, 0x00});
    const auto second = Round({0x04, 0x00});
    ASSERT_GT(first.size(), 200u);  // about 300 a second: never the 111 that Q 4 alone gives
    ASSERT_GT(second.size(), 200u);
    std::set<std::string> both(first.begin(), first.end());
    std::size_t again = 0;
    for (const auto& epc : second)
        again += both.count(epc);
    EXPECT_LT(again, second.size() / 3) << "S0 draws afresh: about a tenth come again";
}

TEST_F(LargeField, SessionsKeepTheTagsReadQuietForAsLongAsTheirFlagsHold) {
    Field(100);
    // S1: a round reads all 100 (target A) and they turn to B; for 2 s none answers A.
    EXPECT_EQ(Round({0x04, 0x01, 0x00, 0x00, 0x0A}).size(), 100u);
    EXPECT_TRUE(Round({0x04, 0x01, 0x00, 0x00, 0x0A}).empty());
    link_.Advance(2s);
    EXPECT_EQ(Round({0x04, 0x01, 0x00, 0x00, 0x0A}).size(), 100u) << "back to A after 2 s";
    // S2: B holds while the tags stay powered round after round; target B reads them once,
    // turning them back to A.
    EXPECT_EQ(Round({0x04, 0x02, 0x00, 0x00, 0x0A}).size(), 100u);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Round({0x04, 0x02, 0x00, 0x00, 0x0A}).empty()) << "round " << i;
    EXPECT_EQ(Round({0x04, 0x02, 0x01, 0x00, 0x0A}).size(), 100u);
    EXPECT_TRUE(Round({0x04, 0x02, 0x01, 0x00, 0x0A}).empty());
    EXPECT_EQ(Round({0x04, 0x02, 0x00, 0x00, 0x0A}).size(), 100u);
    // Unpowered for longer than the flag holds, S2 is A again; S0 every round.
    link_.Advance(5s);
    EXPECT_EQ(Round({0x04, 0x02, 0x00, 0x00, 0x0A}).size(), 100u);
    EXPECT_EQ(Round({0x04, 0x00}).size(), 100u);
    EXPECT_EQ(Round({0x04, 0x00}).size(), 100u);
}

class LargeFieldAtMemorySpeed : public LargeField {
  protected:
    LargeFieldAtMemorySpeed() : LargeField(false) {}
};

TEST_F(LargeFieldAtMemorySpeed, AnswersAtOnceWhatARoundOfTheScanTimeReads) {
    // A field of more tags than one answer can carry is read as a reader would in its scan
    // time, not all at once (3,000 records would not fit the host's 6,000 bytes).
    Field(3000);
    Microseconds took{1};
    const auto first = Round({0x04, 0x00}, &took);
    EXPECT_EQ(took, 0us);
    EXPECT_GT(first.size(), 200u);
    EXPECT_LT(first.size(), 400u);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end())) << "in the field's order";
    // A small field: every tag, every round, in the field's order.
    Field(19);
    const auto all = Round({0x04, 0x00});
    ASSERT_EQ(all.size(), 19u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

}  // namespace
}  // namespace velmora::sim
