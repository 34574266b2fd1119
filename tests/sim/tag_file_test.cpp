#include "sim/tag_file.h"

#include <gtest/gtest.h>

namespace velmora::sim {
namespace {

TEST(TagFile, BundledFileHoldsTheDemoField) {
    TagField field;
    std::string error;
    ASSERT_TRUE(LoadTagFile(VELMORA_SIM_TAG_FILE, field, &error)) << error;
    EXPECT_EQ(field.gen2.size(), 20u);
    EXPECT_EQ(field.iso6b.size(), 3u);
    for (const Gen2Tag& tag : field.gen2) {
        EXPECT_FALSE(tag.Epc().empty());
        EXPECT_EQ(tag.locks[static_cast<std::size_t>(LockArea::kTid)], LockState::kPermaLocked);
    }
}

TEST(TagFile, ReadsEveryField) {
    const char* text = R"({
      "gen2": [{"epc": "3034257BF400B7800004CB2F", "tid": "E2801105", "user": "0102",
                "kill_password": "DEADBEEF", "access_password": "00000001",
                "locks": {"epc": "locked", "tid": "unlocked"}, "privacy": true, "eas": true,
                "killed": false, "rssi": 99, "antenna": 2, "chip": "monza4qt",
                "qt_parameter": 64, "user_block_locks": 1}],
      "iso6b": [{"uid": "E004010012345678", "memory_size": 64, "data": {"8": "AABB"},
                 "locked": [9], "antenna": 3}]})";
    TagField field;
    std::string error;
    ASSERT_TRUE(ParseTagJson(text, field, &error)) << error;
    const Gen2Tag& g = field.gen2.at(0);
    EXPECT_EQ(ToHex(g.Epc()), "3034257BF400B7800004CB2F");
    const auto kill = g.KillPassword();
    EXPECT_EQ(ToHex(Bytes(kill.begin(), kill.end())), "DEADBEEF");
    EXPECT_EQ(g.AccessPassword()[3], 1);
    EXPECT_EQ(g.locks[static_cast<std::size_t>(LockArea::kEpc)], LockState::kLocked);
    EXPECT_EQ(g.locks[static_cast<std::size_t>(LockArea::kTid)], LockState::kUnlocked);
    EXPECT_TRUE(g.privacy && g.eas && g.monza4qt && !g.killed);
    EXPECT_EQ(g.rssi, 99);
    EXPECT_EQ(g.antenna, 2);
    EXPECT_EQ(g.qt_parameter, 64);
    EXPECT_EQ(g.user_block_locks, 1);
    const Iso6bTag& b = field.iso6b.at(0);
    EXPECT_EQ(b.memory.size(), 64u);
    EXPECT_EQ(b.memory[8], 0xAA);
    EXPECT_EQ(b.memory[0], 0xE0);
    EXPECT_TRUE(b.locked[9] && b.locked[0] && !b.locked[8]);
    EXPECT_EQ(b.antenna, 3);
}

TEST(TagFile, RefusesBadFilesAndKeepsTheField) {
    TagField field;
    field.gen2.push_back(Gen2Tag::Make({0x01, 0x02}, {}, {}));
    for (const char* bad : {"{", R"({"gen2": [{"epc": "XYZ"}]})", R"({"gen2": [{"epc": "010"}]})",
                            R"({"iso6b": [{"uid": "0102"}]})",
                            R"({"gen2": [{"epc": "0102", "locks": {"epc": "sometimes"}}]})"}) {
        std::string error;
        EXPECT_FALSE(ParseTagJson(bad, field, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(field.gen2.size(), 1u);
    std::string error;
    EXPECT_FALSE(LoadTagFile("/nonexistent/tags.json", field, &error));
}

}  // namespace
}  // namespace velmora::sim
