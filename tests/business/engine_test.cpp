// The business event engine on a fake clock: a zone's smoothing (a stray read is not an entry,
// N reads within T are, no read for T' is leaving, entering another zone is a move) and a
// door's direction from the order and strength of the reads at its two sides (in, out, turned
// back at the line, standing near it, a stray read on the far side, a pass that takes too long).
#include "gateway/business/engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::gateway::business {
namespace {

using Kind = BusinessEvent::Kind;

BusinessOptions Places() {
    BusinessOptions options;
    ZoneConfig yard;
    yard.name = "yard";
    yard.antennas = {{"r", 1}};
    yard.smoothing = {2, 1000, 3000};
    ZoneConfig dock;
    dock.name = "dock";
    dock.antennas = {{"r", 2}};
    dock.smoothing = {2, 1000, 3000};
    options.zones = {yard, dock};
    DoorConfig door;
    door.name = "door";
    door.outside.antennas = {{"r", 3}};
    door.inside.antennas = {{"r", 4}};
    door.pass_ms = 3000;
    door.window_ms = 400;
    door.margin = 6;
    options.doors = {door};
    return options;
}

class EngineTest : public ::testing::Test {
  protected:
    Engine engine{Places()};
    std::vector<BusinessEvent> events;
    std::int64_t now = 1'700'000'000'000;

    void ReadAt(int antenna, int rssi, const std::string& epc = "E1") {
        engine.OnRead({"r", antenna, epc, rssi, now}, events);
    }
    void Pass(std::int64_t ms) {
        now += ms;
        engine.Tick(now, events);
    }
    // A tag walking from y = from to y = to (metres) in `ms`, read every 25 ms at each door
    // antenna (outside at y = -1, inside at y = +1) with the distance curve's RSSI and a
    // deterministic wobble of +-3.
    void Walk(double from, double to, int ms, const std::string& epc = "E1") {
        for (int t = 0; t <= ms; t += 25) {
            const double y = from + (to - from) * t / ms;
            const int wobble = ((t / 25) % 3) * 3 - 3;
            for (int side = 0; side < 2; ++side) {
                const double d = std::max(0.1, std::abs(y - (side == 0 ? -1.0 : 1.0)));
                if (d > 4) continue;
                ReadAt(side == 0 ? 3 : 4, int(200 - 30 * std::log10(d)) + wobble, epc);
            }
            Pass(25);
        }
    }
    std::vector<BusinessEvent> Of(Kind kind) const {
        std::vector<BusinessEvent> out;
        for (const auto& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

TEST_F(EngineTest, AStrayReadIsNoEntryTwoWithinTheTimeAreAndSilenceIsLeaving) {
    ReadAt(1, 150);
    Pass(1500);  // the second read comes too late to count with the first
    ReadAt(1, 150);
    EXPECT_TRUE(events.empty());
    Pass(400);
    ReadAt(1, 150);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Entered);
    EXPECT_EQ(events[0].place, 0u);
    EXPECT_EQ(events[0].time_ms, now);
    EXPECT_EQ(engine.TagsIn(0).size(), 1u);
    for (int i = 0; i < 10; ++i) {  // further reads: no further events
        Pass(200);
        ReadAt(1, 150);
    }
    EXPECT_EQ(events.size(), 1u);
    const std::int64_t last = now;
    Pass(2999);
    EXPECT_EQ(events.size(), 1u);
    Pass(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::Left);
    EXPECT_EQ(events[1].time_ms, last);  // when it was last seen there
    EXPECT_TRUE(engine.TagsIn(0).empty());
}

TEST_F(EngineTest, EnteringAnotherZoneIsAMoveOnceTheFirstZoneHearsItNoMore) {
    ReadAt(1, 150);
    Pass(100);
    ReadAt(1, 150);
    ASSERT_EQ(events.size(), 1u);
    // Where the zones overlap, both hear it: it stays in the yard while the yard reads it.
    for (int i = 0; i < 10; ++i) {
        Pass(100);
        ReadAt(1, 150);
        ReadAt(2, 150);
    }
    EXPECT_EQ(events.size(), 1u);
    Pass(1000);  // the yard has not read it for enter_within_ms: two dock reads move it
    ReadAt(2, 150);
    Pass(100);
    ReadAt(2, 150);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::Moved);
    EXPECT_EQ(events[1].from, 0u);
    EXPECT_EQ(events[1].place, 1u);
    EXPECT_TRUE(engine.TagsIn(0).empty());
    EXPECT_EQ(engine.TagsIn(1).size(), 1u);
    Pass(5000);  // leaving the dock; the yard it had left gives no second "left"
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].kind, Kind::Left);
    EXPECT_EQ(events[2].place, 1u);
}

TEST_F(EngineTest, WalkingThroughTheDoorIsOnePassInTheDirectionWalked) {
    Walk(-4, 4, 4000, "IN");
    Walk(4, -4, 4000, "OUT");
    Pass(4000);
    const auto passes = Of(Kind::Passed);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].epc, "IN");
    EXPECT_TRUE(passes[0].inward);
    EXPECT_EQ(passes[1].epc, "OUT");
    EXPECT_FALSE(passes[1].inward);
    EXPECT_TRUE(Of(Kind::Returned).empty());
    ASSERT_EQ(engine.LastPasses(0).size(), 2u);
    EXPECT_EQ(engine.LastPasses(0).back().epc, "OUT");
}

TEST_F(EngineTest, ComingToTheDoorAndGoingBackIsNoPass) {
    Walk(-4, -0.3, 2000, "BACK");
    Walk(-0.3, -0.3, 1000, "BACK");  // stands at the line
    Walk(-0.3, -4, 2000, "BACK");
    Pass(4000);
    EXPECT_TRUE(Of(Kind::Passed).empty());
    const auto back = Of(Kind::Returned);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].epc, "BACK");
    EXPECT_FALSE(back[0].inward);  // back outside
}

TEST_F(EngineTest, StandingNearTheDoorAndAStrayReadOnTheFarSideAreNoPass) {
    for (int i = 0; i < 200; ++i) {  // 10 s beside the outside antenna
        ReadAt(3, 200 + (i % 5) - 2, "NEAR");
        if (i % 4 == 0) ReadAt(4, 185, "NEAR");  // the inside antenna hears it, weaker
        if (i == 100) ReadAt(4, 240, "NEAR");    // one strong stray read on the far side
        Pass(50);
    }
    // Stray reads of a tag far behind the inside antenna, a few a second at either side.
    for (int i = 0; i < 100; ++i) {
        if (i % 7 == 0) ReadAt(4, 172 + i % 5, "FAR");
        if (i % 11 == 0) ReadAt(3, 168 + i % 3, "FAR");
        if (i % 13 == 0) ReadAt(4, 175, "FAR");
        Pass(30);
    }
    Pass(4000);
    EXPECT_TRUE(Of(Kind::Passed).empty());
}

TEST_F(EngineTest, ATagSeenOnTheOtherSideOnlyAfterThePassTimeDidNotPassHere) {
    Walk(-4, -2, 1000, "SLOW");
    Pass(3500);  // gone from the door longer than a pass may take
    Walk(2, 4, 1000, "SLOW");
    Pass(4000);
    EXPECT_TRUE(Of(Kind::Passed).empty());
}

TEST(EngineLimits, TagsPastTheBoundAreCountedNotFollowed) {
    BusinessOptions options = Places();
    Engine engine(options, 2);
    std::vector<BusinessEvent> events;
    for (const char* epc : {"A", "B", "C"}) {
        engine.OnRead({"r", 1, epc, 100, 1000}, events);
        engine.OnRead({"r", 1, epc, 100, 1001}, events);
    }
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(engine.Overflow(), 2u);
    engine.OnRead({"unknown", 1, "A", 100, 1002}, events);  // not a place: ignored
    engine.OnRead({"r", 9, "A", 100, 1002}, events);
    EXPECT_EQ(events.size(), 2u);
}

}  // namespace
}  // namespace velmora::gateway::business
