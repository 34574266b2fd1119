// Every simulated tag carries the TID of a real chip: the sample tags, the sample scenario's
// pallet and shelf, and any tag of a file or scenario that gives none (its chip's, with a
// serial number of its own).
#include <gtest/gtest.h>

#include <set>

#include "sim/gen2_chips.h"
#include "sim/scenario.h"
#include "sim/tag_file.h"
#include "sim_fixture.h"

namespace velmora::sim {
namespace {

// The chips' TID prefixes: class E2, the maker and model (and the extended TID header).
bool RealChipTid(const Bytes& tid) {
    const std::string hex = ToHex(tid);
    for (const char* prefix :
         {"E28011602000", "E28011702000", "E28011052000", "E28068942000", "E2003412"}) {
        if (hex.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

void ExpectRealTids(const std::vector<Gen2Tag>& tags, const std::string& where) {
    std::set<Bytes> seen;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const Bytes& tid = tags[i].banks[bank::kTid];
        EXPECT_GE(tid.size(), 12u) << where << " tag " << i << ": " << ToHex(tid);
        EXPECT_TRUE(RealChipTid(tid)) << where << " tag " << i << ": " << ToHex(tid);
        EXPECT_TRUE(seen.insert(tid).second) << where << " tag " << i << ": TID twice";
    }
}

TEST(SimulatedTids, TheSampleTagsAndTheSampleScenarioCarryWholeTids) {
    TagField field;
    std::string error;
    ASSERT_TRUE(LoadTagFile(VELMORA_SIM_TAG_FILE, field, &error)) << error;
    ASSERT_EQ(field.gen2.size(), 20u);
    ExpectRealTids(field.gen2, "tags.json");
    // The QT tag is a Monza 4QT, by its TID too.
    for (const Gen2Tag& tag : field.gen2) {
        if (tag.monza4qt) {
            EXPECT_EQ(ToHex(tag.banks[bank::kTid]).substr(0, 8), "E2801105");
        }
    }
    const auto scenario = Scenario::Load(VELMORA_SIM_SCENARIO_DIR "/dock_door.json", &error);
    ASSERT_TRUE(scenario) << error;
    std::vector<Gen2Tag> tags;
    for (const ScenarioTag& tag : scenario->tags())
        tags.push_back(tag.tag);
    ExpectRealTids(tags, "dock_door.json");  // the shelf's five give no TID in the file
}

TEST(SimulatedTids, ATagWithoutATidGetsItsChipsWithASerialOfItsOwn) {
    struct Case {
        const char* chip;  // nullptr: none named
        const char* prefix;
        std::size_t words;
    };
    const Case cases[] = {
        {nullptr, "E28011602000", 6},  // Monza R6
        {"monza_r6p", "E28011702000", 6}, {"monza4qt", "E28011052000", 6},
        {"ucode8", "E28068942000", 6},    {"higgs3", "E2003412", 6},
    };
    for (const Case& c : cases) {
        const std::string chip = c.chip ? std::string(", \"chip\": \"") + c.chip + "\"" : "";
        const std::string text = R"({"gen2": [{"epc": "300000000000000000000001")" + chip +
                                 R"(}, {"epc": "300000000000000000000002")" + chip + "}]}";
        TagField field;
        std::string error;
        ASSERT_TRUE(ParseTagJson(text, field, &error)) << error;
        const Bytes& first = field.gen2[0].banks[bank::kTid];
        const Bytes& second = field.gen2[1].banks[bank::kTid];
        EXPECT_EQ(first.size(), c.words * 2) << (c.chip ? c.chip : "none");
        EXPECT_EQ(ToHex(first).rfind(c.prefix, 0), 0u) << ToHex(first);
        EXPECT_NE(first, second) << "each tag its own serial number";
        EXPECT_EQ(field.gen2[0].monza4qt, c.chip && std::string(c.chip) == "monza4qt");
    }
    TagField field;
    std::string error;
    EXPECT_FALSE(ParseTagJson(R"({"gen2": [{"epc": "3000", "chip": "monza9"}]})", field, &error));
    EXPECT_NE(error.find("\"chip\" is \"monza9\": it takes monza_r6, monza_r6p"), std::string::npos)
        << error;
}

// Six TID words can be read from every sample tag, as the tool's `--words 6` asks.
class SampleTids : public test_support::SimTest {};

TEST_F(SampleTids, SixWordsReadFromEveryTag) {
    State([](ReaderState& s) {
        LoadTagFile(VELMORA_SIM_TAG_FILE, s.field, nullptr);
        s.settings.antenna_mask = 0xFF;  // one tag sits at antenna 2
    });
    const std::vector<Gen2Tag> tags = State([](ReaderState& s) { return s.field.gen2; });
    for (const Gen2Tag& tag : tags) {
        if (tag.killed || tag.privacy) continue;
        const Bytes epc = tag.Epc();
        Bytes data{static_cast<std::uint8_t>(epc.size() / 2)};
        data.insert(data.end(), epc.begin(), epc.end());
        // bank TID, word 0, 6 words, password 0
        data.insert(data.end(), {bank::kTid, 0, 6, 0, 0, 0, 0});
        const Bytes answer = Answer(0x02, data);
        ASSERT_GE(answer.size(), 4u);
        EXPECT_EQ(answer[3], status::kOk) << ToHex(epc);
        EXPECT_EQ(test_support::DataOf(answer), tag.banks[bank::kTid]) << ToHex(epc);
    }
}

}  // namespace
}  // namespace velmora::sim
