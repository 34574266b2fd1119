/*
 * Checks how JSON tag descriptions become a TagField, first from the bundled file and then from
 * texts written in the tests. LoadTagFile is given a path and ParseTagJson the text itself; both
 * fill a field passed by the caller and report failure through their result and an error string.
 * The accepting tests compare the parsed tags member by member. The refusing ones check that an
 * existing field survives a bad input and that the message leads to the faulty tag and key.
 */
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
        // The lock states are an array indexed by the area's enum value, hence the cast. Here the
        // TID must be locked for good, although a file can also declare it unlocked, as the next
        // test does.
        EXPECT_EQ(tag.locks[static_cast<std::size_t>(LockArea::kTid)], LockState::kPermaLocked);
    }
}

TEST(TagFile, ReadsEveryField) {
    // Nearly every value is chosen to be non-zero or true, so a key that is read but not stored
    // would show up in the checks below.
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
    // Passwords keep the order of the hex text, so the 1 of "00000001" is in the last byte.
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
    // The key "8" under "data" is a byte address: AA lands at 8 and BB at 9.
    EXPECT_EQ(b.memory[8], 0xAA);
    // The UID fills the start of the memory, so byte 0 is its first byte, E0.
    EXPECT_EQ(b.memory[0], 0xE0);
    // Byte 0 is locked although the file lists only 9: the UID's bytes are locked without being
    // named. Byte 8 has data but no lock.
    EXPECT_TRUE(b.locked[9] && b.locked[0] && !b.locked[8]);
    EXPECT_EQ(b.antenna, 3);
}

TEST(TagFile, RefusesBadFilesAndKeepsTheField) {
    TagField field;
    // A tag put in beforehand shows whether a failed parse touches the caller's field.
    field.gen2.push_back(Gen2Tag::Make({0x01, 0x02}, {}, {}));
    // The inputs fail at different depths: broken JSON, letters that are not hex, an odd number of
    // digits, a UID of only two bytes and an unknown lock state.
    for (const char* bad : {"{", R"({"gen2": [{"epc": "XYZ"}]})", R"({"gen2": [{"epc": "010"}]})",
                            R"({"iso6b": [{"uid": "0102"}]})",
                            R"({"gen2": [{"epc": "0102", "locks": {"epc": "sometimes"}}]})"}) {
        std::string error;
        EXPECT_FALSE(ParseTagJson(bad, field, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // Still the one tag from before: a refused text neither clears the field nor adds to it.
    EXPECT_EQ(field.gen2.size(), 1u);
    std::string error;
    EXPECT_FALSE(LoadTagFile("/nonexistent/tags.json", field, &error));
}

TEST(TagFile, NamesTheTagAndTheKeyOfWhatItRefuses) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Messages name a tag by list and index, and by EPC or UID where that could be read; the entry
    // with "epcc" has none, so only "gen2[1]" appears. Values just outside a range, such as 256
    // and -1 for "rssi" or 0 and 9 for "antenna", pin its limits.
    const Case cases[] = {
        {"[]", "must be one object"},
        {R"("gen2")", "must be one object"},
        {R"({"gen2": [], "6b": []})", "unknown key \"6b\""},
        {R"({"gen2": {}})", "\"gen2\" is not a list"},
        {R"({"gen2": [{"epc": "0102"}, {"epcc": "0102"}]})", "gen2[1]: unknown key \"epcc\""},
        {R"({"gen2": [{"epc": "0102", "rssi": 256}]})",
         "gen2[0] (EPC 0102): \"rssi\" is 256: it takes a whole number from 0 to 255"},
        {R"({"gen2": [{"epc": "0102", "rssi": -1}]})", "gen2[0] (EPC 0102): \"rssi\" is -1"},
        {R"({"gen2": [{"epc": "0102", "antenna": 9}]})",
         "gen2[0] (EPC 0102): \"antenna\" is 9: it takes a whole number from 1 to 8"},
        {R"({"gen2": [{"epc": "0102", "antenna": 0}]})", "\"antenna\" is 0"},
        {R"({"gen2": [{"epc": "0102", "eas": 1}]})", "\"eas\" takes true or false"},
        {R"({"gen2": [{"epc": "0102", "chip": "monza5"}]})", "\"chip\" is \"monza5\""},
        {R"({"gen2": [{"epc": "0102", "locks": {"epcc": "locked"}}]})",
         "gen2[0] (EPC 0102): \"locks\" unknown key \"epcc\""},
        {R"({"iso6b": [{"uid": "E004010012345678", "rssi": 300}]})",
         "iso6b[0] (UID E004010012345678): \"rssi\" is 300"},
        {R"({"iso6b": [{"uid": "E004010012345678", "antennas": 2}]})", "unknown key \"antennas\""},
        {R"({"iso6b": [{"uid": "E004010012345678", "data": {"x": "00"}}]})", "\"data\" \"x\""},
    };
    for (const Case& c : cases) {
        TagField field;
        std::string error;
        EXPECT_FALSE(ParseTagJson(c.text, field, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
    // A reader with 4 antennas refuses antenna 5, which one with 8 takes.
    TagField field;
    std::string error;
    const char* five = R"({"gen2": [{"epc": "0102", "antenna": 5}]})";
    // The last argument is the number of antennas and sets the upper limit; the rows above leave
    // it out and get 8.
    EXPECT_TRUE(ParseTagJson(five, field, &error, 8)) << error;
    EXPECT_FALSE(ParseTagJson(five, field, &error, 4));
    EXPECT_NE(error.find("from 1 to 4"), std::string::npos) << error;
}

}  // namespace
}  // namespace velmora::sim
