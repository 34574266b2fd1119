// A tag's identity through the reader API: from an inventory of the simulated reader, and the
// PC word's length and toggle bit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <velmora/reader.h>
#include <velmora/reader.hpp>

namespace {

// Checks how a tag record becomes an EPC identity, first with tags from an inventory, then with
// records built by hand, and last through the C++ wrapper. Two results are kept apart throughout:
// the call's return value says whether the record could be examined, and epc.status says what its
// bits turned out to be. Gen2Tag builds the records and sets the PC flag only when a PC word is
// passed; its default of -1 means none, so 0 remains a usable PC. Ids must fit the record's id
// array.
velmora_tag Gen2Tag(const std::vector<std::uint8_t>& id, int pc = -1) {
    velmora_tag tag{};
    tag.protocol = VELMORA_GEN2;
    tag.id_length = static_cast<std::uint8_t>(id.size());
    std::memcpy(tag.id, id.data(), id.size());
    if (pc >= 0) {
        tag.flags = VELMORA_TAG_HAS_PC;
        tag.pc = static_cast<std::uint16_t>(pc);
    }
    return tag;
}

// Twelve bytes, that is 96 bits or six 16-bit words, the length that the PC words below state.
const std::vector<std::uint8_t> kSgtin = {0x30, 0x74, 0x25, 0x7B, 0xF7, 0x19,
                                          0x4E, 0x40, 0x00, 0x00, 0x1A, 0x85};

TEST(TagIdentity, TheEpcOfAnInventoriedTag) {
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    ASSERT_EQ(velmora_open("sim:", &reader, &detail), VELMORA_SUCCESS) << detail.message;
    std::vector<velmora_tag> tags(100);
    size_t count = 0;
    ASSERT_EQ(velmora_inventory(reader, nullptr, tags.data(), tags.size(), &count),
              VELMORA_SUCCESS);
    int gs1 = 0;
    for (size_t i = 0; i < count; ++i) {
        velmora_epc epc;
        // Must succeed for each tag, also for those whose bits are no valid EPC; these are skipped
        // by their status below.
        ASSERT_EQ(velmora_tag_identity(&tags[i], &epc), VELMORA_SUCCESS);
        if (epc.status != VELMORA_EPC_OK) continue;
        ++gs1;
        // The bundled tags hold one SGTIN-96.
        EXPECT_STREQ(epc.pure_uri, "urn:epc:id:sgtin:0614141.000734.314159");
    }
    // Also proves that the comparison in the loop ran at all.
    EXPECT_EQ(gs1, 1);
    velmora_close(reader);
}

TEST(TagIdentity, PcLengthToggleAndTagsWithoutAnEpc) {
    velmora_epc epc;
    velmora_tag plain = Gen2Tag(kSgtin);
    ASSERT_EQ(velmora_tag_identity(&plain, &epc), VELMORA_SUCCESS);
    EXPECT_STREQ(epc.tag_uri, "urn:epc:tag:sgtin-96:3.0614141.812345.6789");

    // The PC word says 6 words: the bytes past them are not the EPC's.
    std::vector<std::uint8_t> longer = kSgtin;
    // Now 14 bytes, or seven words, one more than the EPC needs.
    longer.insert(longer.end(), {0xAB, 0xCD});
    // The length is in the top five bits of the PC word: 0x3000 shifted right by 11 is 6 words, or
    // 12 bytes.
    velmora_tag with_pc = Gen2Tag(longer, 0x3000);
    ASSERT_EQ(velmora_tag_identity(&with_pc, &epc), VELMORA_SUCCESS);
    EXPECT_EQ(epc.status, VELMORA_EPC_OK) << epc.message;
    // Without a PC word all 14 bytes count, so the two extra ones are reported as padding that is
    // not zero.
    velmora_tag without_pc = Gen2Tag(longer);
    velmora_tag_identity(&without_pc, &epc);
    EXPECT_EQ(epc.status, VELMORA_EPC_NONZERO_PADDING);

    // The toggle bit: an ISO code, whatever its bits look like.
    velmora_tag iso = Gen2Tag(kSgtin, 0x31A9);
    ASSERT_EQ(velmora_tag_identity(&iso, &epc), VELMORA_SUCCESS);
    EXPECT_EQ(epc.status, VELMORA_EPC_UNKNOWN_HEADER);
    EXPECT_STREQ(epc.pure_uri, "");
    EXPECT_NE(std::strstr(epc.message, "AFI 0xA9"), nullptr) << epc.message;

    // The bytes are the valid EPC from above, so only the protocol, and for the next tag the TID
    // flag, can cause the refusal.
    velmora_tag uid = Gen2Tag(kSgtin);
    uid.protocol = VELMORA_ISO6B;
    EXPECT_EQ(velmora_tag_identity(&uid, &epc), VELMORA_ERROR_PARAMETER);
    velmora_tag tid = Gen2Tag(kSgtin);
    tid.flags = VELMORA_TAG_ID_IS_TID;
    EXPECT_EQ(velmora_tag_identity(&tid, &epc), VELMORA_ERROR_PARAMETER);
    EXPECT_EQ(velmora_tag_identity(nullptr, &epc), VELMORA_ERROR_PARAMETER);
    EXPECT_EQ(velmora_tag_identity(&plain, nullptr), VELMORA_ERROR_PARAMETER);
}

TEST(TagIdentity, TheCppLayersTag) {
    const auto tag = velmora::Tag::From(Gen2Tag(kSgtin, 0x3000));
    const velmora::Epc identity = tag.Identity();
    ASSERT_TRUE(identity.Valid()) << identity.Error();
    // The 8 that leads the item reference 812345 moves to the front, giving 8 0614141 12345. The
    // weighted digit sum is 102, so the check digit is 8.
    EXPECT_EQ(identity.Field("gtin"), "80614141123458");
    EXPECT_EQ(identity.DigitalLink(), "https://id.gs1.org/01/80614141123458/21/6789");
    // A copy, so that changing the protocol leaves the first tag alone. The refusal arrives as an
    // Epc that is not valid, not as an exception.
    velmora::Tag uid = tag;
    uid.protocol = velmora::Protocol::Iso6b;
    EXPECT_FALSE(uid.Identity().Valid());
}

}  // namespace
