// The codec on worked examples, each scheme's edges, and what it refuses.
#include <gtest/gtest.h>
#include <velmora/epc.h>
#include <velmora/epc.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "samples.h"

namespace {

using velmora::epc::test::Samples;

// The decode result is not checked here, so that refused input can use this helper too. Callers
// look at epc.status, and at epc.message for the reason.
velmora_epc DecodeHex(const std::string& hex) {
    velmora_epc epc;
    velmora_epc_decode_hex(hex.data(), hex.size(), &epc);
    return epc;
}

std::string DigitalLink(const velmora_epc& epc, const char* base = nullptr) {
    char out[512];
    EXPECT_EQ(velmora_epc_digital_link(&epc, base, out, sizeof out), VELMORA_EPC_OK);
    return out;
}

// The defaults leave both choices to the codec: VELMORA_EPC_NONE takes the scheme from a tag URI
// or picks one for a pure URI, and -1 means that no filter is given. A pure URI without a filter
// is written with filter 0. The status is left for the caller to check.
velmora_epc_binary EncodeUri(const std::string& uri, int scheme = VELMORA_EPC_NONE,
                             int filter = -1) {
    velmora_epc_binary binary;
    velmora_epc_encode_uri(uri.c_str(), scheme, filter, &binary);
    return binary;
}

// Each sample is decoded once and then encoded from each of its text forms. All of them must
// arrive at the same hex, so an error in one direction cannot be hidden by the same error in the
// other.
TEST(Examples, DecodeToEveryFormAndEncodeBack) {
    for (const auto& sample : Samples()) {
        SCOPED_TRACE(sample.tag_uri);
        const velmora_epc epc = DecodeHex(sample.hex);
        ASSERT_EQ(epc.status, VELMORA_EPC_OK) << epc.message;
        EXPECT_STREQ(epc.tag_uri, sample.tag_uri);
        EXPECT_STREQ(epc.pure_uri, sample.pure_uri);
        EXPECT_STREQ(epc.element_string, sample.element_string);
        EXPECT_EQ(DigitalLink(epc), sample.digital_link);
        EXPECT_EQ(std::string(epc.raw_uri).rfind("urn:epc:raw:", 0), 0u);

        const velmora_epc_binary binary = EncodeUri(sample.tag_uri);
        ASSERT_EQ(binary.status, VELMORA_EPC_OK) << binary.message;
        EXPECT_STREQ(binary.hex, sample.hex);
        EXPECT_STREQ(binary.hex, sample.hex);
        // The pure URI with the tag URI's scheme and filter gives the same bits.
        const velmora_epc_binary from_pure = EncodeUri(sample.pure_uri, epc.scheme, epc.filter);
        ASSERT_EQ(from_pure.status, VELMORA_EPC_OK) << from_pure.message;
        EXPECT_STREQ(from_pure.hex, sample.hex);
        // And so does the element string or Digital Link with the company prefix's length.
        if (sample.element_string[0] != '\0') {
            // A GS1 key runs the company prefix and the reference together, so the text alone does
            // not say where one ends. The length comes from the decoded field: "0614141" gives 7.
            // Samples without an element string are skipped, as they have no GS1 key to encode.
            const int length =
                static_cast<int>(std::strlen(velmora_epc_field_value(&epc, "company_prefix")));
            for (const char* text : {sample.element_string, sample.digital_link}) {
                velmora_epc_binary gs1;
                velmora_epc_encode_gs1(text, length, epc.scheme, epc.filter, &gs1);
                ASSERT_EQ(gs1.status, VELMORA_EPC_OK) << text << ": " << gs1.message;
                EXPECT_STREQ(gs1.hex, sample.hex) << text;
            }
        }
    }
}

TEST(Examples, FieldsByTheirNames) {
    const velmora_epc sgtin = DecodeHex("3074257BF7194E4000001A85");
    EXPECT_STREQ(sgtin.scheme_name, "sgtin-96");
    // The byte after the header holds both numbers: 0x74 is 011 101 00 in bits, so the filter is 3
    // and the partition 5. Partition 5 means a company prefix of 12 - 5 = 7 digits.
    EXPECT_EQ(sgtin.filter, 3);
    EXPECT_EQ(sgtin.partition, 5);
    EXPECT_STREQ(velmora_epc_field_value(&sgtin, "company_prefix"), "0614141");
    EXPECT_STREQ(velmora_epc_field_value(&sgtin, "item_reference"), "812345");
    EXPECT_STREQ(velmora_epc_field_value(&sgtin, "serial"), "6789");
    // The GTIN is not stored as such but put together from the fields. The first digit of the item
    // reference moves to the front: 8, then 0614141, then 12345, then the check digit 8.
    EXPECT_STREQ(velmora_epc_field_value(&sgtin, "gtin"), "80614141123458");
    // A field that the scheme does not have is a null pointer, not an empty string, so callers
    // must test before they use it as text.
    EXPECT_EQ(velmora_epc_field_value(&sgtin, "sscc"), nullptr);

    const velmora_epc adi = DecodeHex("3B0E0CF5E76C9047759AD00373DC7602E7200000");
    EXPECT_EQ(adi.filter, 3);
    // ADI has no partition table, which is shown as -1 because 0 is a real partition value.
    EXPECT_EQ(adi.partition, -1);
    // The bits hold six characters of 6 bits. A five-character code has a space in front of it
    // there (100000, right after the filter), and the field leaves that space out.
    EXPECT_STREQ(velmora_epc_field_value(&adi, "cage_or_dodaac"), "35962");
    EXPECT_STREQ(velmora_epc_field_value(&adi, "part_number"), "PQ7VZ4");
    EXPECT_STREQ(velmora_epc_field_value(&adi, "serial"), "M37GXB92");
}

// The two directions report failure differently in this layer: FromHex returns an object whose
// Valid() is false, while Encode throws an EpcError that carries the status.
TEST(Examples, TheCppLayer) {
    const auto epc = velmora::Epc::FromHex("3074257BF7194E4000001A85");
    ASSERT_TRUE(epc.Valid());
    EXPECT_EQ(epc.SchemeName(), "sgtin-96");
    EXPECT_EQ(epc.Field("gtin"), "80614141123458");
    // The base ends in a slash and the link still has just one before "01".
    EXPECT_EQ(epc.DigitalLink("https://example.com/"),
              "https://example.com/01/80614141123458/21/6789");
    // The four are company_prefix, item_reference, serial and the derived gtin.
    EXPECT_EQ(epc.Fields().size(), 4u);
    EXPECT_EQ(velmora::Epc::Encode("urn:epc:id:sgtin:0614141.812345.6789", VELMORA_EPC_NONE, 3).hex,
              "3074257BF7194E4000001A85");
    EXPECT_EQ(velmora::Epc::EncodeGs1("(01)80614141123458(21)6789", 7, VELMORA_EPC_NONE, 3).hex,
              "3074257BF7194E4000001A85");
    try {
        velmora::Epc::Encode("urn:epc:id:sgtin:0614141.812345.6789", VELMORA_EPC_SSCC_96);
        // Reached only when Encode did not throw. An exception of another type would not match the
        // catch below and would fail the test as well.
        FAIL() << "an SGTIN was written as an SSCC";
    } catch (const velmora::EpcError& error) {
        EXPECT_EQ(error.status(), VELMORA_EPC_SCHEME_MISMATCH);
    }
    const auto bad = velmora::Epc::FromHex("FF");
    EXPECT_FALSE(bad.Valid());
    // The raw URI is there even for refused bits, with the length counted in bits: two hex digits
    // are 8.
    EXPECT_EQ(bad.RawUri(), "urn:epc:raw:8.xFF");
}

TEST(Edges, EveryPartitionOfEachPartitionTable) {
    // The company prefix has 12 - p digits; the field beside it fills the key.
    for (int p = 0; p <= 6; ++p) {
        // For p = 0 the prefix has 12 digits, for p = 6 it has 6.
        const std::string prefix = std::string(static_cast<std::size_t>(12 - p), '7');
        struct Case {
            std::string uri;
            const char* field;
            std::string value;
        };
        // The lengths keep each key's total constant while p moves the split: 13 digits for SGTIN,
        // 17 for SSCC, 12 for SGLN, 24 for GIAI and 15 for CPI. With p = 0 the SGLN location
        // reference is empty, so its URI has two dots in a row. The GIAI reference starts with 9
        // so that it has no leading zero, which would need the longer scheme.
        const Case cases[] = {
            {"urn:epc:id:sgtin:" + prefix + "." +
                 std::string(static_cast<std::size_t>(p + 1), '1') + ".5",
             "item_reference", std::string(static_cast<std::size_t>(p + 1), '1')},
            {"urn:epc:id:sscc:" + prefix + "." + std::string(static_cast<std::size_t>(p + 5), '2'),
             "serial_reference", std::string(static_cast<std::size_t>(p + 5), '2')},
            {"urn:epc:id:sgln:" + prefix + "." + std::string(static_cast<std::size_t>(p), '3') +
                 ".0",
             "location_reference", std::string(static_cast<std::size_t>(p), '3')},
            {"urn:epc:id:giai:" + prefix + ".9" +
                 std::string(static_cast<std::size_t>(p + 11), '0'),
             "individual_asset_reference",
             "9" + std::string(static_cast<std::size_t>(p + 11), '0')},
            {"urn:epc:id:cpi:" + prefix + "." + std::string(static_cast<std::size_t>(p + 3), '4') +
                 ".1",
             "component_part_reference", std::string(static_cast<std::size_t>(p + 3), '4')},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.uri);
            const velmora_epc_binary binary = EncodeUri(c.uri);
            ASSERT_EQ(binary.status, VELMORA_EPC_OK) << binary.message;
            velmora_epc epc;
            // This must be an ASSERT: a refused decode has no fields, and building a std::string
            // from the null pointer returned for a missing field is undefined behaviour.
            ASSERT_EQ(velmora_epc_decode(binary.bytes, 8 * binary.byte_count, &epc), VELMORA_EPC_OK)
                << epc.message;
            EXPECT_EQ(epc.partition, p);
            EXPECT_EQ(std::string(velmora_epc_field_value(&epc, "company_prefix")), prefix);
            EXPECT_EQ(std::string(velmora_epc_field_value(&epc, c.field)), c.value);
            EXPECT_EQ(std::string(epc.pure_uri), c.uri);
        }
    }
}

TEST(Edges, TheLargestValuesAndOneMore) {
    struct Case {
        const char* uri;
        int status;
    };
    // Most rows come in pairs, the last accepted value and the first refused one. The limit may
    // come from the bits (38 bits end at 274877906943) or from the key itself: a GIAI has at most
    // 30 characters, so a 12-digit prefix leaves 18. Filter widths differ too: 15 fills the 4 bits
    // of usdod-96 and 63 the 6 bits of adi-var.
    const Case cases[] = {
        {"urn:epc:tag:sgtin-96:0.0614141.812345.274877906943", VELMORA_EPC_OK},  // 2^38 - 1
        {"urn:epc:tag:sgtin-96:0.0614141.812345.274877906944", VELMORA_EPC_BAD_SERIAL},
        {"urn:epc:tag:sgtin-198:0.0614141.812345.ABCDEFGHIJKLMNOPQRST", VELMORA_EPC_OK},
        {"urn:epc:tag:sgtin-198:0.0614141.812345.ABCDEFGHIJKLMNOPQRSTU", VELMORA_EPC_BAD_SERIAL},
        {"urn:epc:tag:sgln-96:0.0614141.12345.2199023255551", VELMORA_EPC_OK},  // 2^41 - 1
        {"urn:epc:tag:sgln-96:0.0614141.12345.2199023255552", VELMORA_EPC_FIELD_RANGE},
        {"urn:epc:tag:grai-170:0.0614141.12345.ABCDEFGHIJKLMNOP", VELMORA_EPC_OK},
        {"urn:epc:tag:grai-170:0.0614141.12345.ABCDEFGHIJKLMNOPQ", VELMORA_EPC_BAD_SERIAL},
        {"urn:epc:tag:giai-96:0.061414112345.4398046511103", VELMORA_EPC_OK},  // 2^42 - 1
        {"urn:epc:tag:giai-96:0.061414112345.4398046511104", VELMORA_EPC_FIELD_RANGE},
        {"urn:epc:tag:giai-202:0.061414112345.ABCDEFGHIJKLMNOPQR", VELMORA_EPC_OK},
        {"urn:epc:tag:giai-202:0.061414112345.ABCDEFGHIJKLMNOPQRS", VELMORA_EPC_FIELD_RANGE},
        {"urn:epc:tag:cpi-96:0.0614141.99999999.2147483647", VELMORA_EPC_OK},  // 2^31 - 1
        {"urn:epc:tag:cpi-96:0.0614141.99999999.2147483648", VELMORA_EPC_BAD_SERIAL},
        // A CPI serial has at most 12 digits, fewer than cpi-var's 40 bits hold.
        {"urn:epc:tag:cpi-var:0.0614141.5PQ7.999999999999", VELMORA_EPC_OK},
        {"urn:epc:tag:cpi-var:0.0614141.5PQ7.1000000000000", VELMORA_EPC_BAD_SERIAL},
        {"urn:epc:tag:sgcn-96:0.4012345.67890.999999999999", VELMORA_EPC_OK},
        {"urn:epc:tag:sgcn-96:0.4012345.67890.0000000000000", VELMORA_EPC_BAD_SERIAL},
        {"urn:epc:tag:gdti-113:0.4012345.67890.99999999999999999", VELMORA_EPC_OK},
        {"urn:epc:tag:gid-96:268435455.16777215.68719476735", VELMORA_EPC_OK},
        {"urn:epc:tag:gid-96:268435456.16777215.68719476735", VELMORA_EPC_FIELD_RANGE},
        {"urn:epc:tag:usdod-96:15.CAGEY.68719476735", VELMORA_EPC_OK},
        {"urn:epc:tag:adi-var:63.ABCDEF.ABCDEFGHIJKLMNOPQRSTUVWXYZ012345.%"
         "23BCDEFGHIJKLMNOPQRSTUVWXYZ012",
         VELMORA_EPC_OK},
        {"urn:epc:tag:adi-var:63.ABCDEF.ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456.1",
         VELMORA_EPC_FIELD_RANGE},
        {"urn:epc:tag:itip-110:0.4012345.012345.99.99.274877906943", VELMORA_EPC_OK},
        {"urn:epc:tag:itip-110:0.4012345.012345.100.99.1", VELMORA_EPC_FIELD_RANGE},
    };
    for (const Case& c : cases) {
        const velmora_epc_binary binary = EncodeUri(c.uri);
        EXPECT_EQ(binary.status, c.status) << c.uri << ": " << binary.message;
        // A refused value has no bits to decode, so only accepted ones go on to the round trip.
        if (binary.status != VELMORA_EPC_OK) continue;
        velmora_epc epc;
        velmora_epc_decode(binary.bytes, 8 * binary.byte_count, &epc);
        // The whole tag URI is compared, so a value cut to fit its field would show up here even
        // though encoding reported success.
        EXPECT_STREQ(epc.tag_uri, c.uri) << epc.message;
    }
}

TEST(Edges, EachCharacterAUriEscapes) {
    const struct {
        char c;
        const char* escaped;
        const char* percent;
    } cases[] = {{'"', "%22", "%22"}, {'%', "%25", "%25"}, {'&', "%26", "%26"}, {'/', "%2F", "%2F"},
                 {'<', "%3C", "%3C"}, {'>', "%3E", "%3E"}, {'?', "%3F", "%3F"}};
    for (const auto& c : cases) {
        // The serial has the special character in the middle, for example A"z, so that dropping it
        // or ending the serial there would be noticed.
        const std::string serial = std::string("A") + c.c + "z";
        const std::string uri =
            std::string("urn:epc:tag:sgtin-198:2.0614141.812345.A") + c.escaped + "z";
        SCOPED_TRACE(uri);
        const velmora_epc_binary binary = EncodeUri(uri);
        ASSERT_EQ(binary.status, VELMORA_EPC_OK) << binary.message;
        velmora_epc epc;
        // The exact bit count is passed, because 198 bits do not fill whole bytes.
        ASSERT_EQ(velmora_epc_decode(binary.bytes, 198, &epc), VELMORA_EPC_OK) << epc.message;
        EXPECT_EQ(std::string(epc.tag_uri), uri);
        EXPECT_EQ(std::string(velmora_epc_field_value(&epc, "serial")), serial);
        // The element string carries the character as it is. Escapes belong to the URI and the
        // Digital Link only.
        EXPECT_EQ(std::string(epc.element_string), "(01)80614141123458(21)" + serial);
        EXPECT_EQ(DigitalLink(epc),
                  std::string("https://id.gs1.org/01/80614141123458/21/A") + c.percent + "z");
        // Unescaped, the URI is refused.
        const velmora_epc_binary raw =
            EncodeUri(std::string("urn:epc:tag:sgtin-198:2.0614141.812345.A") + c.c + "z");
        // A bare '%' fails differently because it is read as the start of an escape: in "A%z" no
        // two hex digits follow, which is a syntax error. The other characters are simply not
        // allowed unescaped.
        EXPECT_EQ(raw.status, c.c == '%' ? VELMORA_EPC_SYNTAX : VELMORA_EPC_BAD_CHARACTER)
            << raw.message;
    }
    // Characters that need no escape stay as they are, a '.' in a serial included.
    const velmora_epc_binary plain =
        EncodeUri("urn:epc:tag:sgtin-198:2.0614141.812345.!'()*+,-.:;=_");
    // The dot inside this serial does not start a new field, since the serial is the last field
    // and takes the rest of the URI.
    ASSERT_EQ(plain.status, VELMORA_EPC_OK) << plain.message;
    velmora_epc epc;
    velmora_epc_decode(plain.bytes, 198, &epc);
    EXPECT_STREQ(epc.tag_uri, "urn:epc:tag:sgtin-198:2.0614141.812345.!'()*+,-.:;=_");
    // The 6-bit schemes escape '#' and '/'.
    const velmora_epc_binary cpi = EncodeUri("urn:epc:tag:cpi-var:1.0614141.%23A%2FB-C.7");
    ASSERT_EQ(cpi.status, VELMORA_EPC_OK) << cpi.message;
    velmora_epc_decode(cpi.bytes, 8 * cpi.byte_count, &epc);
    EXPECT_STREQ(epc.pure_uri, "urn:epc:id:cpi:0614141.%23A%2FB-C.7");
    EXPECT_STREQ(velmora_epc_field_value(&epc, "component_part_reference"), "#A/B-C");
}

TEST(Edges, FilterValuesZeroToSeven) {
    for (int filter = 0; filter <= 7; ++filter) {
        const velmora_epc_binary binary =
            EncodeUri("urn:epc:id:sgtin:0614141.812345.6789", VELMORA_EPC_NONE, filter);
        ASSERT_EQ(binary.status, VELMORA_EPC_OK) << binary.message;
        velmora_epc epc;
        velmora_epc_decode(binary.bytes, 96, &epc);
        // The filter belongs to the tag, not to the identity: it appears in the tag URI, while the
        // pure URI checked below is the same for all eight values.
        EXPECT_EQ(epc.filter, filter);
        EXPECT_EQ(std::string(epc.tag_uri),
                  "urn:epc:tag:sgtin-96:" + std::to_string(filter) + ".0614141.812345.6789");
        EXPECT_STREQ(epc.pure_uri, "urn:epc:id:sgtin:0614141.812345.6789");
    }
    // The filter field of sgtin-96 has 3 bits, so 7 is the highest value. A larger one is refused,
    // not cut to fit, whether it comes as an argument or inside a tag URI.
    EXPECT_EQ(EncodeUri("urn:epc:id:sgtin:0614141.812345.6789", VELMORA_EPC_NONE, 8).status,
              VELMORA_EPC_BAD_FILTER);
    EXPECT_EQ(EncodeUri("urn:epc:tag:sgtin-96:9.0614141.812345.6789").status,
              VELMORA_EPC_BAD_FILTER);
    // GID has no filter field, so even a small filter value is refused when one is given. Its tag
    // URI has no filter part either.
    EXPECT_EQ(EncodeUri("urn:epc:id:gid:1.2.3", VELMORA_EPC_NONE, 1).status,
              VELMORA_EPC_BAD_FILTER);
}

TEST(Edges, TheShortestSchemeThatCarriesTheIdentity) {
    struct Case {
        const char* uri;
        const char* scheme;
    };
    // The 96-bit schemes here store the serial as a number, so they are chosen only if the text
    // survives that. "06789" would come back as "6789", which is another identity, 274877906944 is
    // 2^38 and needs a 39th bit, and "A1" is no number. Each of these moves to the longer scheme.
    const Case cases[] = {
        {"urn:epc:id:sgtin:0614141.812345.6789", "sgtin-96"},
        {"urn:epc:id:sgtin:0614141.812345.06789", "sgtin-198"},  // leading zero
        {"urn:epc:id:sgtin:0614141.812345.274877906944", "sgtin-198"},
        {"urn:epc:id:sgtin:0614141.812345.A1", "sgtin-198"},
        {"urn:epc:id:sgln:0614141.12345.A", "sgln-195"},
        {"urn:epc:id:grai:0614141.12345.0", "grai-96"},
        {"urn:epc:id:giai:0614141.0123", "giai-202"},
        {"urn:epc:id:gdti:0614141.12345.007", "gdti-174"},
        {"urn:epc:id:cpi:0614141.123A.5", "cpi-var"},
        {"urn:epc:id:cpi:0614141.0123.5", "cpi-var"},
        {"urn:epc:id:itip:4012345.012345.01.02.X", "itip-212"},
    };
    for (const Case& c : cases) {
        const velmora_epc_binary binary = EncodeUri(c.uri);
        ASSERT_EQ(binary.status, VELMORA_EPC_OK) << c.uri << ": " << binary.message;
        EXPECT_STREQ(velmora_epc_scheme_name(binary.scheme), c.scheme) << c.uri;
    }
    // gdti-113 only when it is named.
    const velmora_epc_binary gdti113 =
        EncodeUri("urn:epc:id:gdti:0614141.12345.007", VELMORA_EPC_GDTI_113);
    // The table above shows this same identity going to gdti-174 when no scheme is named. Here
    // gdti-113 must keep the leading zeros of "007", and the missing filter is written as 0.
    ASSERT_EQ(gdti113.status, VELMORA_EPC_OK) << gdti113.message;
    velmora_epc epc;
    velmora_epc_decode(gdti113.bytes, 113, &epc);
    EXPECT_STREQ(epc.tag_uri, "urn:epc:tag:gdti-113:0.0614141.12345.007");
}

TEST(Refusals, BitsThatAreNotAValidGs1Epc) {
    struct Case {
        const char* hex;
        int status;
        const char* message;  // a part of the message
    };
    // Many rows are valid codes with one thing changed, so the expected status names that one
    // cause. In 0x301C the byte after the header is 000 111 00, which is filter 0 and partition 7.
    // Three bits can hold that value, but the tables stop at 6.
    const Case cases[] = {
        {"", VELMORA_EPC_EMPTY, "no EPC bits"},
        {"000000000000000000000000", VELMORA_EPC_EMPTY, "holds no EPC"},
        {"FF0000000000000000000000", VELMORA_EPC_UNKNOWN_HEADER, "header 0xFF names no EPC scheme"},
        {"F70000000000000000000000", VELMORA_EPC_UNKNOWN_HEADER, "Digital Link data"},
        {"3074257BF7194E40", VELMORA_EPC_LENGTH, "sgtin-96 has 96 bits, the EPC 64"},
        // Partition 7 does not exist.
        {"301C00000000000000000000", VELMORA_EPC_BAD_PARTITION, "partition value 7"},
        // Partition 0: a 40-bit company prefix of 10^12, one more than 12 digits hold.
        {"3003A3529440000000000000", VELMORA_EPC_FIELD_RANGE, "company_prefix 1000000000000"},
        // SGLN partition 0 has a location reference of no digits: its bit must be 0.
        {"32023BF6A76DF20000000000", VELMORA_EPC_FIELD_RANGE, "location_reference"},
        // sgtin-198 with the 7-bit code 0x7E ('~') in its serial.
        {"3674257BF7194E7F000000000000000000000000000000000000", VELMORA_EPC_BAD_CHARACTER,
         "character code 126"},
        // sgtin-198 with a character after the serial's end.
        {"3674257BF7194E60808400000000000000000000000000000000", VELMORA_EPC_NONZERO_PADDING,
         "after its end"},
        // SSCC with its reserved bits set.
        {"3174257BF4499602D2000001", VELMORA_EPC_NONZERO_PADDING, "reserved bits"},
        // sgtin-96 followed by set bits.
        {"3074257BF7194E4000001A850001", VELMORA_EPC_NONZERO_PADDING, "after the end"},
        // SGCN's serial is "1" then its digits: a field holding 2... is none.
        {"3F74F4E4E612640000004E20", VELMORA_EPC_BAD_SERIAL, "no serial of up to 12 digits"},
        // USDOD with a lower-case letter in its CAGE code.
        {"2F3204341474559000000000", VELMORA_EPC_OK, ""},
        {"2F3204361474559000000000", VELMORA_EPC_BAD_CHARACTER, "CAGE"},
        // ADI whose part number never ends.
        {"3B0E0CF5E76C9047759AD0", VELMORA_EPC_LENGTH, "no end"},
        {"30G4", VELMORA_EPC_SYNTAX, "not hexadecimal"},
        // cpi-var's 40 bits hold 13 digits, a CPI serial (AI 8011) has at most 12.
        {"3DB65B116B8BC0FFFFFFFFFF", VELMORA_EPC_BAD_SERIAL,
         "serial 1099511627775 has more than the 12 digits that cpi-var allows"},
    };
    for (const Case& c : cases) {
        const velmora_epc epc = DecodeHex(c.hex);
        EXPECT_EQ(epc.status, c.status) << c.hex << ": " << epc.message;
        // The accepted row expects an empty text, which strstr finds in any string, so for it this
        // line checks nothing.
        EXPECT_NE(std::strstr(epc.message, c.message), nullptr) << c.hex << ": " << epc.message;
        // A refused EPC must not leave partly decoded values behind that a caller could take for
        // real ones. The status, the message and the raw URI are what remains.
        if (epc.status != VELMORA_EPC_OK) {
            EXPECT_EQ(epc.scheme, VELMORA_EPC_NONE) << c.hex;
            EXPECT_STREQ(epc.pure_uri, "") << c.hex;
            EXPECT_EQ(epc.field_count, 0) << c.hex;
        }
    }
    // Every header of the schemes with Digital Link data is refused with that reason.
    for (int header = 0xF0; header <= 0xFC; ++header) {
        // Two digits of header and 22 zeros make 24 characters, and the terminating null fills the
        // last byte.
        char hex[25];
        std::snprintf(hex, sizeof hex, "%02X0000000000000000000000", header);
        const velmora_epc epc = DecodeHex(hex);
        EXPECT_EQ(epc.status, VELMORA_EPC_UNKNOWN_HEADER) << hex;
        EXPECT_NE(std::strstr(epc.message, "Digital Link data"), nullptr) << epc.message;
        EXPECT_EQ(epc.field_count, 0) << hex;
    }
    // The raw URI needs no known scheme and no full length: it is the bit count and the hex as
    // given, 24 digits for 96 bits and 16 for 64.
    EXPECT_STREQ(DecodeHex("FF0000000000000000000000").raw_uri,
                 "urn:epc:raw:96.xFF0000000000000000000000");
    EXPECT_STREQ(DecodeHex("3074257BF7194E40").raw_uri, "urn:epc:raw:64.x3074257BF7194E40");
}

TEST(Refusals, IdentitiesThatCannotBeEncoded) {
    struct Case {
        const char* uri;
        int scheme;
        int status;
        const char* message;
    };
    // A named scheme is binding: serial 06789 is refused for sgtin-96, although the codec picks
    // sgtin-198 for it when the choice is left open. Prefix lengths fix the other lengths:
    // "061414" has 6 digits, so the item reference must have 7. A prefix of 5 digits would need
    // partition 7, which does not exist.
    const Case cases[] = {
        {"urn:epc:id:sgtin:0614141.812345.06789", VELMORA_EPC_SGTIN_96, VELMORA_EPC_BAD_SERIAL,
         "leading zeros"},
        {"urn:epc:id:sgtin:0614141.812345.A1", VELMORA_EPC_SGTIN_96, VELMORA_EPC_BAD_SERIAL,
         "not a number"},
        {"urn:epc:id:sgtin:0614141.812345.A~", VELMORA_EPC_NONE, VELMORA_EPC_BAD_CHARACTER, "'~'"},
        {"urn:epc:id:sgtin:061414.812345.1", VELMORA_EPC_NONE, VELMORA_EPC_FIELD_RANGE,
         "must be 7 digits"},
        {"urn:epc:id:sgtin:06141.8123456.1", VELMORA_EPC_NONE, VELMORA_EPC_BAD_PARTITION,
         "5 digits"},
        {"urn:epc:id:sgtin:0614141.812345", VELMORA_EPC_NONE, VELMORA_EPC_SYNTAX, "3 fields"},
        {"urn:epc:id:sgtin:0614141.812345.1", VELMORA_EPC_SSCC_96, VELMORA_EPC_SCHEME_MISMATCH,
         "cannot be written as sscc-96"},
        {"urn:epc:id:nothing:1.2", VELMORA_EPC_NONE, VELMORA_EPC_SYNTAX, "no EPC scheme"},
        {"urn:epc:tag:sgtin-96:3.0614141.812345.1", VELMORA_EPC_SGTIN_198,
         VELMORA_EPC_SCHEME_MISMATCH, "names sgtin-96"},
        {"http://example.com", VELMORA_EPC_NONE, VELMORA_EPC_SYNTAX, "no EPC URI"},
        {"urn:epc:id:sgtin:0614141.812345.A%2", VELMORA_EPC_NONE, VELMORA_EPC_SYNTAX, "two hex"},
        {"urn:epc:id:cpi:0614141.12a.1", VELMORA_EPC_NONE, VELMORA_EPC_BAD_CHARACTER, "'a'"},
        {"urn:epc:id:adi:ABCDE.X.%23%23", VELMORA_EPC_NONE, VELMORA_EPC_BAD_CHARACTER, "'#'"},
        {"urn:epc:id:adi:ABCDE.X.", VELMORA_EPC_NONE, VELMORA_EPC_SYNTAX, "empty"},
        {"urn:epc:id:usdod:ABCD.1", VELMORA_EPC_NONE, VELMORA_EPC_FIELD_RANGE, "5 or 6"},
        {"urn:epc:raw:96.x3074", VELMORA_EPC_NONE, VELMORA_EPC_LENGTH, "24 hex digits"},
        {"urn:epc:id:cpi:0614141.5PQ7.1000000000000", VELMORA_EPC_NONE, VELMORA_EPC_BAD_SERIAL,
         "12 digits"},
    };
    for (const Case& c : cases) {
        const velmora_epc_binary binary = EncodeUri(c.uri, c.scheme);
        EXPECT_EQ(binary.status, c.status) << c.uri << ": " << binary.message;
        // Only a part of the message is compared, so its wording can change around the quoted
        // piece. The status alone would not tell the several syntax errors apart.
        EXPECT_NE(std::strstr(binary.message, c.message), nullptr)
            << c.uri << ": " << binary.message;
    }
}

TEST(Refusals, Gs1KeysThatCannotBeEncoded) {
    struct Case {
        const char* text;
        int prefix_length;
        int status;
        const char* message;
    };
    // Check digits are recomputed, not taken over: the SSCC 10614141234567890 needs an 8, and the
    // link ends in 0. The prefix length must be 6 to 12, the same range that partitions 6 to 0
    // cover. A GTIN or GRAI alone names a class of objects, so without a serial there is no EPC to
    // write.
    const Case cases[] = {
        {"(01)80614141123459(21)6789", 7, VELMORA_EPC_CHECK_DIGIT, "is not 9 but 8"},
        {"https://id.gs1.org/00/106141412345678900", 7, VELMORA_EPC_CHECK_DIGIT, "check digit"},
        {"(01)80614141123458", 7, VELMORA_EPC_SYNTAX, "(21) the serial is missing"},
        {"(01)80614141123458(21)6789", 5, VELMORA_EPC_BAD_PREFIX_LENGTH, "6 to 12"},
        {"(01)80614141123458(21)6789", 13, VELMORA_EPC_BAD_PREFIX_LENGTH, "6 to 12"},
        {"(10)ABC", 7, VELMORA_EPC_SYNTAX, "(10)"},
        {"(8003)00614141123452", 7, VELMORA_EPC_BAD_SERIAL, "without a serial"},
        {"01/80614141123458", 7, VELMORA_EPC_SYNTAX, "element string"},
        {"https://id.gs1.org/", 7, VELMORA_EPC_SYNTAX, "no /AI/value"},
    };
    for (const Case& c : cases) {
        velmora_epc_binary binary;
        velmora_epc_encode_gs1(c.text, c.prefix_length, VELMORA_EPC_NONE, -1, &binary);
        EXPECT_EQ(binary.status, c.status) << c.text << ": " << binary.message;
        EXPECT_NE(std::strstr(binary.message, c.message), nullptr)
            << c.text << ": " << binary.message;
    }
}

TEST(Gs1, DigitalLinkForms) {
    velmora_epc_binary binary;
    // A GTIN-13 in a Digital Link is the GTIN-14 with a leading zero; a base with a path of its
    // own and a query are fine.
    ASSERT_EQ(
        velmora_epc_encode_gs1("https://example.com/shop/01/4012345123456/21/X%2F1?linkType=all", 7,
                               VELMORA_EPC_NONE, 1, &binary),
        VELMORA_EPC_OK)
        << binary.message;
    velmora_epc epc;
    velmora_epc_decode(binary.bytes, 198, &epc);
    // With the zero in front, the GTIN 04012345123456 splits into indicator 0, prefix 4012345,
    // reference 12345 and check digit 6, which gives the item reference 012345. The escaped slash
    // in the serial rules out sgtin-96, and the query is not part of the key.
    EXPECT_STREQ(epc.tag_uri, "urn:epc:tag:sgtin-198:1.4012345.012345.X%2F1");
    EXPECT_EQ(DigitalLink(epc, "https://brand.example/"),
              "https://brand.example/01/04012345123456/21/X%2F1");
    // An SGLN with its extension.
    ASSERT_EQ(
        velmora_epc_encode_gs1("(414)0614141123452(254)400", 7, VELMORA_EPC_NONE, -1, &binary),
        VELMORA_EPC_OK);
    // The numeric extension fits sgln-96 and sits in the last bits: 400 is 0x190.
    EXPECT_STREQ(binary.hex, "3214257BF460720000000190");
    // Too small a buffer for the link is said, not cut.
    char small[10];
    // epc still holds the SGTIN decoded earlier in this test, and its link is far longer than 10
    // bytes. The buffer must come back as an empty string, so that a caller who ignores the status
    // does not use half a link.
    EXPECT_EQ(velmora_epc_digital_link(&epc, nullptr, small, sizeof small),
              VELMORA_EPC_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "");
}

TEST(Api, NullArgumentsAndNames) {
    // Without a result to write to, the null argument is reported. With one, as in the next call,
    // null bits count as an empty EPC even though the bit count says 96.
    EXPECT_EQ(velmora_epc_decode(nullptr, 96, nullptr), VELMORA_EPC_NULL_ARGUMENT);
    velmora_epc epc;
    EXPECT_EQ(velmora_epc_decode(nullptr, 96, &epc), VELMORA_EPC_EMPTY);
    velmora_epc_binary binary;
    EXPECT_EQ(velmora_epc_encode_uri(nullptr, 0, -1, &binary), VELMORA_EPC_NULL_ARGUMENT);
    EXPECT_EQ(velmora_epc_encode_gs1(nullptr, 7, 0, -1, &binary), VELMORA_EPC_NULL_ARGUMENT);
    // Scheme numbers run from 1 without gaps up to the count, and each name must lead back to its
    // own number. An unknown name gives VELMORA_EPC_NONE.
    for (int scheme = 1; scheme < VELMORA_EPC_SCHEME_COUNT; ++scheme) {
        EXPECT_EQ(velmora_epc_scheme_of(velmora_epc_scheme_name(scheme)), scheme);
    }
    EXPECT_EQ(velmora_epc_scheme_of("sgtin-97"), VELMORA_EPC_NONE);
    // The loop covers the statuses up to VELMORA_EPC_NULL_ARGUMENT. One added after it would not
    // be checked for a text here unless the bound is moved.
    for (int status = 0; status <= VELMORA_EPC_NULL_ARGUMENT; ++status) {
        EXPECT_STRNE(velmora_epc_status_text(status), "unknown status") << status;
    }
}

}  // namespace
