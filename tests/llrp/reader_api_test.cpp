// The endpoint's reader interface on the reader API, against the simulated reader (sim:):
// what it says about the reader, inventory rounds with their settings, and tag memory.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "llrp/reader_api_port.h"
#include "tests/support/frames.h"

namespace velmora::llrp {
namespace {

// Each test gets its own reader and port. The expected EPCs, TIDs and antennas come from the
// sample tag file, so that file must describe the same tags that sim: presents.
class ReaderApiPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::error_code ec;
        reader_ = velmora::Reader::Open("sim:", ec);
        ASSERT_FALSE(ec) << ec.message();
        port_ = std::make_unique<ReaderApiPort>(reader_);
        std::ifstream file(VELMORA_SAMPLE_TAGS);
        // A missing file or broken JSON throws here, and the test fails before its body runs.
        tags_ = nlohmann::json::parse(file)["gen2"];
    }
    void TearDown() override { port_.reset(); }
    // Joins byte pairs into 16-bit words, high byte first: "E2801160" gives 0xE280, 0x1160. The
    // bound i + 1 drops an odd last byte instead of reading past the end.
    std::vector<std::uint16_t> Words(const std::string& hex) {
        const auto bytes = velmora::testing::FromHex(hex);
        std::vector<std::uint16_t> words;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            words.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
        return words;
    }
    TagTarget Target(std::size_t index) {
        return {velmora::testing::FromHex(tags_[index]["epc"].get<std::string>()), 1, 0};
    }

    velmora::Reader reader_;
    std::unique_ptr<ReaderApiPort> port_;
    nlohmann::json tags_;
};

TEST_F(ReaderApiPortTest, FactsComeFromTheReader) {
    const ReaderFacts facts = port_->Facts();
    EXPECT_GE(facts.antennas, 1);
    EXPECT_FALSE(facts.firmware.empty());
    EXPECT_FALSE(facts.channels_khz.empty());
    EXPECT_FALSE(facts.region.empty());
    EXPECT_LE(facts.power_dbm, facts.max_power_dbm);
}

TEST_F(ReaderApiPortTest, RoundsFindTheSimulatedTagsWithTheirSettings) {
    std::vector<TagRead> found;
    std::string error;
    ASSERT_TRUE(port_->Inventory({1, 20, 1, {}}, found, error)) << error;
    std::size_t on_antenna_1 = 0;
    // A sample without an "antenna" key counts as being on antenna 1.
    for (const auto& tag : tags_)
        on_antenna_1 += tag.value("antenna", 1) == 1 ? 1 : 0;
    ASSERT_EQ(found.size(), on_antenna_1);
    for (const TagRead& tag : found) {
        EXPECT_EQ(tag.antenna, 1);
        EXPECT_LT(tag.rssi_dbm, 0);
        EXPECT_GE(tag.rssi_dbm, -128);
        // The top five PC bits give the EPC length in words: 0x3000 >> 11 is 6, so 12 bytes.
        EXPECT_EQ(tag.pc >> 11, tag.epc.size() / 2) << "the PC's length bits";
    }
    EXPECT_EQ(reader_.Info().power_dbm, 20) << "the round's power reached the reader";

    // A Select mask on the last EPC byte of the first tag: that tag alone.
    const auto epc = Target(0).epc;
    // Emptied so that the size check below counts this round alone.
    found.clear();
    // EPC bits start at 32 in bank 1, after the CRC and the PC. For a 12-byte EPC the pointer is
    // 32 + 8 * 11 = 120, and the mask covers 8 bits.
    ASSERT_TRUE(port_->Inventory(
        {1, 20, 0, {{1, static_cast<std::uint32_t>(32 + 8 * (epc.size() - 1)), 8, {epc.back()}}}},
        found, error))
        << error;
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].epc, epc);
}

TEST_F(ReaderApiPortTest, TagMemoryByEpc) {
    std::vector<std::uint16_t> words;
    ASSERT_EQ(port_->Read(Target(0), 2, 0, 4, words), TagOutcome::Success);
    const auto tid = Words(tags_[0]["tid"].get<std::string>());
    EXPECT_EQ(words, std::vector<std::uint16_t>(tid.begin(), tid.begin() + 4));

    const std::vector<std::uint16_t> user = {0xCAFE, 0xF00D};
    ASSERT_EQ(port_->Write(Target(0), 3, 0, user), TagOutcome::Success);
    // words still holds the four TID words, so the comparison also proves that Read replaces its
    // output instead of appending.
    ASSERT_EQ(port_->Read(Target(0), 3, 0, 2, words), TagOutcome::Success);
    EXPECT_EQ(words, user);

    TagTarget absent = Target(0);
    // Flipping every bit of the last byte makes an EPC that no sample tag may have, or the
    // NoResponse check fails.
    absent.epc.back() ^= 0xFF;
    EXPECT_EQ(port_->Read(absent, 2, 0, 2, words), TagOutcome::NoResponse);
    EXPECT_EQ(port_->Read(Target(0), 2, 200, 4, words), TagOutcome::MemoryOverrun);
    EXPECT_EQ(port_->Lock(Target(0), LockField::User, LockPrivilege::Unlock), TagOutcome::Success);
}

}  // namespace
}  // namespace velmora::llrp
