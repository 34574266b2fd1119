// Scenario files: what they hold and refuse, and a reader in a moving field on the in-process
// link's virtual clock: sightings while a tag is in the field, RSSI from the distance curve,
// read chances near the edge, determinism under the seed, several readers' positions.
#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <map>

#include "sim/reader_factory.h"
#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using test_support::SplitFrames;
using namespace std::chrono_literals;

// The scenarios of sim/scenarios/ are built in by name; a path is read as a file.
TEST(ScenarioFile, BuiltInScenariosAreFoundByName) {
    std::string error;
    const auto built_in = Scenario::Find("dock_door", &error);
    ASSERT_TRUE(built_in) << error;
    const auto file = Scenario::Load(VELMORA_SIM_SCENARIO_DIR "/dock_door.json", &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(built_in->tags().size(), file->tags().size());
    EXPECT_EQ(Scenario::BuiltInNames(), "dock_door, door, field_1000, field_3000");
    // A bare word that names no scenario is refused with the full list of built-in names. The text
    // is compared whole, so a new built-in scenario changes this message as well as the list
    // checked above.
    EXPECT_FALSE(Scenario::Find("loading_bay", &error));
    EXPECT_EQ(error,
              "'loading_bay' is neither a file nor a built-in scenario (dock_door, door, "
              "field_1000, field_3000)");
    // With a directory part the argument counts as a path, so only the path itself has to appear
    // in the error.
    EXPECT_FALSE(Scenario::Find("./loading_bay", &error));
    EXPECT_NE(error.find("./loading_bay"), std::string::npos) << error;
    SimConfig config;
    // The query takes the same built-in name. It gives no reader count, and one reader comes out.
    ASSERT_TRUE(ParseSimQuery("scenario=dock_door&seed=2", config, &error)) << error;
    EXPECT_EQ(BuildReaders(config, "", &error).size(), 1u) << error;
}

TEST(ScenarioFile, TheSampleHoldsAPalletAndAShelf) {
    std::string error;
    const auto scenario = Scenario::Load(VELMORA_SIM_SCENARIO_DIR "/dock_door.json", &error);
    ASSERT_TRUE(scenario) << error;
    ASSERT_EQ(scenario->tags().size(), 45u);
    EXPECT_EQ(ToHex(scenario->tags()[0].tag.Epc()), "E28011700000020A00000000");
    // One entry with a count yields consecutive EPCs in index order: tag 39 ends in 0x27, which is
    // 39 above the first.
    EXPECT_EQ(ToHex(scenario->tags()[39].tag.Epc()), "E28011700000020A00000027");  // + 39
    EXPECT_EQ(scenario->tags()[0].enter, 2);
    EXPECT_EQ(scenario->tags()[0].leave, 8);
    // The antennas of a tag are a bit mask, antenna 1 in bit 0.
    EXPECT_EQ(scenario->tags()[44].antennas, 0x01);
    EXPECT_EQ(scenario->seed(), 7u);
    EXPECT_EQ(scenario->views(), 2u);
    // The pallet is out of the field before 2 s and after 8 s, and passes the door between.
    EXPECT_FALSE(scenario->Distance(0, 1, 1.9, 0));
    // Distance returns an optional that is empty while the tag is out of the field, so it may be
    // dereferenced only between enter and leave. The leave time itself already counts as outside,
    // as the check at 8.0 shows.
    EXPECT_LT(*scenario->Distance(0, 1, 5.0, 0), 2.0);
    EXPECT_FALSE(scenario->Distance(0, 1, 8.0, 0));
    // The shelf stays, seen only by antenna 1.
    EXPECT_TRUE(scenario->Distance(44, 1, 0, 0));
    EXPECT_TRUE(scenario->Distance(44, 1, 1000, 0));
    // Empty also means that this antenna is not in the tag's mask, even though the tag is in the
    // field at that moment.
    EXPECT_FALSE(scenario->Distance(44, 2, 5, 0));
}

TEST(ScenarioFile, RefusesWhatItCannotTakeNamingTheEntryAndTheKey) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Messages count entries from 0. The second "rssi" row puts a valid entry first, which proves
    // that the index is that of the offending entry and not simply 0.
    const Case cases[] = {
        {"[]", "one object"},
        {R"({"tags": [], "tag": []})", "unknown key \"tag\""},
        {R"({"tags": [{"epc": "0102", "epcc": "01"}]})",
         "tags[0] (EPC 0102): unknown key \"epcc\""},
        {R"({"tags": [{"epc": "0102"}, {"epc": "0103", "rssi": 9}]})",
         "tags[1] (EPC 0103): unknown key \"rssi\""},
        {R"({"tags": [{"epc": "0102", "from": [0, 0], "to": [1, 0]}]})", "\"enter\" and \"leave\""},
        {R"({"tags": [{"epc": "0102", "enter": 5, "leave": 2}]})", "\"leave\" must come after"},
        {R"({"tags": [{"epc": "0102", "at": [0]}]})", "\"at\" takes [x, y]"},
        {R"({"tags": [{"epc": "0102", "antennas": [9]}]})", "antennas are 1 to 8"},
        {R"({"tags": [{"epc": "0102", "count": 0}]})", "\"count\" is 0"},
        {R"({"antennas": {"9": [0, 0]}, "tags": []})", "\"9\" is no antenna"},
        {R"({"radio": {"range": -1}, "tags": []})", "\"radio\": range"},
        {R"({"radio": {"gain": 1}, "tags": []})", "\"radio\": unknown key \"gain\""},
        {R"({"seed": -1, "tags": []})", "\"seed\""},
        {R"({"tags": [{"epc": "0102", "path": [[0, 0, 0]]}]})", "two points or more"},
        {R"({"tags": [{"epc": "0102", "path": [[0, 0, 0], [0, 1, 1]]}]})",
         "must come after the one before"},
        {R"({"tags": [{"epc": "0102", "path": [[0, 0], [1, 1]]}]})", "seconds, then metres"},
        {R"({"tags": [{"epc": "0102", "enter": 1, "path": [[0, 0, 0], [2, 1, 1]]}]})",
         "takes no \"at\""},
        {R"({"radio": {"stray": 2}, "tags": []})", "stray is a chance"},
        {R"({"radio": {"range": 4, "stray": 0.1, "stray_range": 3}, "tags": []})",
         "stray_range at least range"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so text left by an earlier refusal cannot satisfy the
        // search below.
        std::string error;
        EXPECT_FALSE(Scenario::Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

// A reader with one scenario on the virtual clock; inventories back to back.
class InTheField : public ::testing::Test {
  protected:
    // May be called again within a test: reader, link and scenario are then all new, and the
    // random draws start over from the seed. A scenario that does not parse ends only this
    // function, not the calling test, so the texts passed in must be valid.
    void Make(const std::string& scenario_text, std::uint64_t seed = 1, std::size_t view = 0) {
        std::string error;
        ReaderOptions options;
        // Rounds have to take virtual time. An untimed inventory answers without delay, Round
        // would then advance the clock by nothing, and a loop that waits for ten seconds to pass
        // would not end.
        options.timed_inventory = true;
        options.scenario = Scenario::Parse(scenario_text, &error);
        ASSERT_TRUE(options.scenario) << error;
        options.seed = seed;
        options.scenario_view = view;
        reader_ = std::make_shared<SimulatedReader>(options);
        link_ = std::make_unique<InProcessLink>(reader_);
        // Second 0 of the scenario is the link's present time, so the link must exist before this
        // call.
        reader_->StartScenario(link_->now());
    }
    struct Read {
        Bytes epc;
        std::uint8_t rssi;
        std::uint8_t antenna_bit;
    };
    // One inventory (Q 4, antennas 1 and 2); the virtual time moves on by the round's time.
    std::vector<Read> Round() {
        // After Q 4 come session 0, target A, antenna mask 0x03 and a scan time of 10, which is 1
        // s.
        const Reply reply = link_->Exchange(BuildRequest(0xFF, 0x01, {0x04, 0x00, 0x00, 0x03, 10}));
        std::vector<Read> reads;
        Microseconds took{0};
        for (const Chunk& chunk : reply.chunks) {
            // A chunk's delay counts from the chunk before it, so the sum is the time at which the
            // last one leaves.
            took += chunk.delay;
            for (const Bytes& f : SplitFrames(chunk.bytes)) {
                // Records start at byte 6 and hold a length, the EPC and the RSSI, hence the step
                // of length + 2. The condition stops before the two closing bytes: one 2-byte EPC
                // makes a 12-byte frame, where 6 + 2 < 12 enters and 10 + 2 < 12 does not. A frame
                // without tags has 8 bytes and is skipped.
                for (std::size_t at = 6; at + 2 < f.size(); at += f[at] + 2u) {
                    // The antenna bit comes from the frame's header, so it is shared by all
                    // records of that frame.
                    reads.push_back({Bytes(f.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                           f.begin() + static_cast<std::ptrdiff_t>(at + 1 + f[at])),
                                     f[at + 1 + f[at]], f[4]});
                }
            }
        }
        last_round_ = took;
        // Exchange leaves the clock to the caller. Rounding up to whole milliseconds keeps the
        // next request from starting before this round has ended.
        link_->Advance(std::chrono::ceil<Milliseconds>(took));
        return reads;
    }
    // Counts from start_, which Make does not set: a test that uses this must take the time itself
    // after calling Make.
    double Seconds() const { return std::chrono::duration<double>(link_->now() - start_).count(); }

    std::shared_ptr<SimulatedReader> reader_;
    std::unique_ptr<InProcessLink> link_;
    TimePoint start_;
    Microseconds last_round_{0};
};

TEST_F(InTheField, ATagIsSeenFromWhenItEntersUntilItLeavesWithinOneRound) {
    // With no edge zone and no noise, a missed read can only mean that the tag was absent.
    Make(R"({"radio": {"edge": 0, "rssi_noise": 0},
             "tags": [{"epc": "0A0B", "at": [1, 0], "enter": 2, "leave": 8},
                      {"epc": "0C0D", "at": [2, 0]}]})");
    start_ = link_->now();
    std::optional<double> first, last;
    double longest_round = 0;
    std::size_t shelf_misses = 0;
    while (Seconds() < 10) {
        // Taken before Round, which moves the clock. Sightings are therefore dated by the start of
        // their round.
        const double began = Seconds();
        bool pallet = false, shelf = false;
        for (const Read& read : Round()) {
            pallet = pallet || read.epc == Bytes{0x0A, 0x0B};
            shelf = shelf || read.epc == Bytes{0x0C, 0x0D};
        }
        longest_round = std::max(longest_round, Seconds() - began);
        if (pallet && !first) first = began;
        if (pallet) last = began;
        shelf_misses += shelf ? 0 : 1;
    }
    ASSERT_TRUE(first && last);
    // A round that begins at 1.95 s can still catch a tag entering at 2 s, so the first sighting
    // may be dated up to one round early.
    EXPECT_GE(*first, 2.0 - longest_round);
    EXPECT_LE(*first, 2.0 + longest_round);
    EXPECT_LT(*last, 8.0);
    EXPECT_GE(*last, 8.0 - longest_round);
    EXPECT_EQ(shelf_misses, 0u);  // well inside the range: read every round
    // Keeps the tolerance above meaningful, since it grows with the longest round.
    EXPECT_LT(longest_round, 0.1);
}

TEST_F(InTheField, RssiFollowsTheDistanceCurveAndTheNoiseIsSeeded) {
    const char* text = R"({"radio": {"rssi_at_1m": 200, "rssi_per_decade": 30, "rssi_noise": 0},
                           "tags": [{"epc": "0A01", "at": [1, 0]}, {"epc": "0A02", "at": [3, 0]},
                                    {"epc": "0A03", "at": [0, 0.05]}]})";
    Make(text);
    const auto reads = Round();
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].rssi, 200);  // 1 m
    EXPECT_EQ(reads[1].rssi, 186);  // 3 m: 200 - 30 log10 3 = 185.7
    // 200 - 30 log10 0.1 = 230; without the floor, 0.05 m would give 239.
    EXPECT_EQ(reads[2].rssi, 230);  // nearer than 0.1 m counts as 0.1 m
    EXPECT_EQ(reads[0].antenna_bit, 0x01);
    // With noise: the same seed gives the same readings, another seed others.
    const char* noisy = R"({"radio": {"rssi_noise": 3}, "tags": [{"epc": "0A01", "at": [1, 0]}]})";
    auto series = [&](std::uint64_t seed) {
        // Each series needs a new reader, or the second would go on with the draws where the first
        // stopped.
        Make(noisy, seed);
        std::vector<int> values;
        for (int i = 0; i < 30; ++i) {
            for (const Read& read : Round())
                values.push_back(read.rssi);
        }
        return values;
    };
    const auto a = series(7), b = series(7), c = series(8);
    // One reading per round: at 1 m the tag is not missed once.
    EXPECT_EQ(a.size(), 30u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    std::map<int, int> spread;
    for (int v : a)
        ++spread[v];
    EXPECT_GT(spread.size(), 3u);  // it does vary
    // The map is sorted, so its two ends are the lowest and highest reading. The bounds are 200
    // plus and minus 12, four times the noise of 3.
    EXPECT_GE(spread.begin()->first, 188);
    EXPECT_LE(spread.rbegin()->first, 212);
}

TEST_F(InTheField, NearTheEdgeSomeReadsAreMissed) {
    // Range 4, edge 2: at 3 m the chance is (4 - 3) / 2 = 0.5; at 1 m it is 1.
    Make(R"({"radio": {"range": 4, "edge": 2},
             "tags": [{"epc": "0E01", "at": [3, 0]}, {"epc": "0E02", "at": [1, 0]}]})");
    int edge = 0, near = 0;
    for (int i = 0; i < 200; ++i) {
        for (const Read& read : Round()) {
            edge += read.epc == Bytes{0x0E, 0x01};
            near += read.epc == Bytes{0x0E, 0x02};
        }
    }
    EXPECT_EQ(near, 200);
    // 200 rounds at 0.5 give about 100 reads. The margin of 30 is some four standard deviations of
    // independent draws, and the fixed seed makes the count repeatable.
    EXPECT_GT(edge, 70);
    EXPECT_LT(edge, 130);
}

TEST_F(InTheField, EachAntennaSeesWhatIsInItsRangeAndEachReaderFromItsPosition) {
    const char* text = R"({"radio": {"range": 2, "edge": 0},
                           "antennas": {"1": [0, 0], "2": [10, 0]},
                           "readers": [[0, 0], [0, 100]],
                           "tags": [{"epc": "0F01", "at": [1, 0]}, {"epc": "0F02", "at": [9, 0]},
                                    {"epc": "0F03", "at": [1, 0], "antennas": [2]}]})";
    Make(text);
    const auto reads = Round();
    // The third tag lies 1 m from antenna 1, which its mask excludes, and 9 m from antenna 2,
    // whose range is 2 m. So only two tags answer, antenna 1's first.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].epc, (Bytes{0x0F, 0x01}));
    EXPECT_EQ(reads[0].antenna_bit, 0x01);
    EXPECT_EQ(reads[1].epc, (Bytes{0x0F, 0x02}));
    EXPECT_EQ(reads[1].antenna_bit, 0x02);
    // A tag out of every antenna's range does not answer tag access either.
    const Reply read =
        link_->Exchange(BuildRequest(0xFF, 0x02, {0x01, 0x0F, 0x03, 0x02, 0x00, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(SplitFrames(InProcessLink::Joined(read)).at(0)[3], status::kNoTag);
    Make(text, 1, 1);  // the second reader stands 100 m away
    EXPECT_TRUE(Round().empty());
}

TEST(ScenarioFile, APathGoesFromPointToPointAndTheDoorSampleHasItsPasses) {
    std::string error;
    // Each point is seconds, x, y, and the position between two points is interpolated linearly.
    // Two equal positions in a row, as at 3 s and 4 s, make the tag stand still. The first time is
    // inside the path, the last is not.
    const auto scenario = Scenario::Parse(
        R"({"antennas": {"1": [0, 0]},
            "tags": [{"epc": "0A01", "path": [[1, 0, -4], [3, 0, 0], [4, 0, 0], [6, 0, -4]]}]})",
        &error);
    ASSERT_TRUE(scenario) << error;
    EXPECT_FALSE(scenario->Distance(0, 1, 0.9, 0));  // before the path's first time
    EXPECT_DOUBLE_EQ(*scenario->Distance(0, 1, 1, 0), 4);
    EXPECT_DOUBLE_EQ(*scenario->Distance(0, 1, 2, 0), 2);    // half way to the door
    EXPECT_DOUBLE_EQ(*scenario->Distance(0, 1, 3.5, 0), 0);  // standing at it
    EXPECT_DOUBLE_EQ(*scenario->Distance(0, 1, 5, 0), 2);    // and back
    EXPECT_FALSE(scenario->Distance(0, 1, 6, 0));            // gone at the last time

    const auto door = Scenario::Load(VELMORA_SIM_SCENARIO_DIR "/door.json", &error);
    ASSERT_TRUE(door) << error;
    EXPECT_EQ(door->tags().size(), 16u);
    EXPECT_GT(door->radio().stray, 0);
}

TEST_F(InTheField, BeyondTheRangeOnlyStrayReadsComeNowAndThen) {
    // Range 2, stray 0.2 up to 6 m: the tag at 4 m is read in about a fifth of the rounds, at
    // the RSSI its distance gives; the one at 7 m never.
    Make(R"({"radio": {"range": 2, "edge": 0, "rssi_noise": 0, "stray": 0.2, "stray_range": 6},
             "tags": [{"epc": "0B01", "at": [4, 0]}, {"epc": "0B02", "at": [7, 0]},
                      {"epc": "0B03", "at": [1, 0]}]})");
    int stray = 0, far = 0, near = 0;
    for (int i = 0; i < 300; ++i) {
        for (const Read& read : Round()) {
            if (read.epc == Bytes{0x0B, 0x01}) {
                ++stray;
                EXPECT_EQ(read.rssi, 182);  // 200 - 30 log10 4
            }
            far += read.epc == Bytes{0x0B, 0x02};
            near += read.epc == Bytes{0x0B, 0x03};
        }
    }
    // Stray reads add to the normal ones: the tag within range is still read in every round.
    EXPECT_EQ(near, 300);
    EXPECT_EQ(far, 0);
    // 300 rounds at 0.2 give about 60 stray reads; 30 either way is more than four standard
    // deviations.
    EXPECT_GT(stray, 30);
    EXPECT_LT(stray, 90);
}

TEST(ScenarioReaders, TheFactoryGivesEachReaderItsPositionAndTheScenariosSeed) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseSimQuery("scenario=" VELMORA_SIM_SCENARIO_DIR "/dock_door.json&readers=2",
                              config, &error))
        << error;
    const auto readers = BuildReaders(config, "", &error);
    ASSERT_EQ(readers.size(), 2u) << error;
    for (std::size_t i = 0; i < 2; ++i) {
        const ReaderOptions& o = readers[i]->options();
        EXPECT_EQ(o.scenario_view, i);
        EXPECT_EQ(o.seed, 7u);  // the file's, as no seed was given
        EXPECT_TRUE(o.timed_inventory && o.wire_speed);
        // The scenario is the field: no sample tags beside it.
        EXPECT_EQ(readers[i]->WithState([](ReaderState& s) { return s.field.gen2.size(); }), 45u);
    }
    // A seed set in the configuration takes precedence over the scenario's 7. It is read when
    // readers are built, hence the second BuildReaders call.
    ASSERT_TRUE(SetSimOption(config, "seed", "9", &error));
    EXPECT_EQ(BuildReaders(config, "", &error).at(0)->options().seed, 9u);
}

}  // namespace
}  // namespace velmora::sim
