// The PC word's fields and the TID's maker, model and serial.
#include <gtest/gtest.h>
#include <velmora/epc.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

TEST(PcWord, FieldsOfTheGs1AndTheIsoForms) {
    struct Case {
        std::uint16_t pc;
        int words, umi, xpc, toggle, attributes, afi;
    };
    const Case cases[] = {
        {0x3000, 6, 0, 0, 0, 0, -1},     // a 96-bit EPC
        {0x3400, 6, 1, 0, 0, 0, -1},     // with user memory
        {0x3200, 6, 0, 1, 0, 0, -1},     // an XPC word follows
        {0x3021, 6, 0, 0, 0, 0x21, -1},  // attribute bits
        {0x71A9, 14, 0, 0, 1, 0, 0xA9},  // an ISO code with its AFI
        {0xF800, 31, 0, 0, 0, 0, -1},    // the longest EPC
    };
    for (const Case& c : cases) {
        velmora_epc_pc pc;
        velmora_epc_pc_decode(c.pc, &pc);
        SCOPED_TRACE(c.pc);
        EXPECT_EQ(pc.length_words, c.words);
        EXPECT_EQ(pc.umi, c.umi);
        EXPECT_EQ(pc.xpc, c.xpc);
        EXPECT_EQ(pc.toggle, c.toggle);
        EXPECT_EQ(pc.attributes, c.attributes);
        EXPECT_EQ(pc.afi, c.afi);
    }
}

TEST(Tid, MakerModelAndSerial) {
    struct Case {
        const char* hex;
        int allocation_class, xtid, mask_designer, model;
        const char* maker;
        int serial_bits;
        const char* serial;
    };
    const Case cases[] = {
        // An extended TID whose header announces a 48-bit serial.
        {"E28011002000123456789ABC", 0xE2, 1, 0x001, 0x100, "Impinj", 48, "123456789ABC"},
        {"E2806810200000112233AABB", 0xE2, 1, 0x006, 0x810, "NXP Semiconductors", 48,
         "00112233AABB"},
        // No XTID: maker and model only.
        {"E2003412", 0xE2, 0, 0x003, 0x412, "Alien Technology", 0, ""},
        // A mask designer id that is not (yet) on the list.
        {"E21FF001", 0xE2, 0, 0x1FF, 0x001, "", 0, ""},
        // The XTID header says 64 bits; the serial follows it.
        {"E280B0A04000000102030405060708", 0xE2, 1, 0x00B, 0x0A0, "EM Microelectronics", 64,
         "0001020304050607"},
        // ISO/IEC 7816-6 registration: an 8-bit maker code and a 48-bit serial.
        {"E004010203040506", 0xE0, 0, 0x04, -1, "", 48, "010203040506"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const auto bytes = Bytes(c.hex);
        velmora_epc_tid tid;
        ASSERT_EQ(velmora_epc_tid_decode(bytes.data(), bytes.size(), &tid), VELMORA_EPC_OK);
        EXPECT_EQ(tid.allocation_class, c.allocation_class);
        EXPECT_EQ(tid.xtid, c.xtid);
        EXPECT_EQ(tid.mask_designer, c.mask_designer);
        EXPECT_EQ(tid.model, c.model);
        EXPECT_STREQ(tid.maker, c.maker);
        EXPECT_EQ(tid.serial_bits, c.serial_bits);
        EXPECT_STREQ(tid.serial, c.serial);
    }
}

TEST(Tid, TooShortAndTruncatedSerials) {
    velmora_epc_tid tid;
    const std::uint8_t two[] = {0xE2, 0x80};
    EXPECT_EQ(velmora_epc_tid_decode(two, sizeof two, &tid), VELMORA_EPC_LENGTH);
    EXPECT_NE(std::strstr(tid.message, "32 bits"), nullptr) << tid.message;
    // The header promises 48 bits, only 16 came: no serial, never bytes past the read.
    const auto cut = Bytes("E28011002000ABCD");
    ASSERT_EQ(velmora_epc_tid_decode(cut.data(), cut.size(), &tid), VELMORA_EPC_OK);
    EXPECT_EQ(tid.serial_bits, 0);
    EXPECT_STREQ(tid.serial, "");
}

TEST(Tid, TheMaskDesignerListHasItsDate) {
    const std::string date = velmora_epc_mask_designer_list_date();
    ASSERT_EQ(date.size(), 10u) << date;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');
}

}  // namespace
