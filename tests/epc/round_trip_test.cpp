// encode(decode(x)) == x: over the worked examples and random valid EPCs of every scheme.
#include <gtest/gtest.h>
#include <velmora/epc.h>

#include <random>
#include <string>

#include "random_epc.h"
#include "samples.h"

namespace {

// Decodes the bits, encodes the tag URI it gives, and expects the same bits.
void ExpectRoundTrip(const velmora_epc_binary& binary, const std::string& source) {
    velmora_epc epc;
    ASSERT_EQ(velmora_epc_decode(binary.bytes, 8 * binary.byte_count, &epc), VELMORA_EPC_OK)
        << source << ": " << epc.message;
    velmora_epc_binary again;
    ASSERT_EQ(velmora_epc_encode_uri(epc.tag_uri, VELMORA_EPC_NONE, -1, &again), VELMORA_EPC_OK)
        << epc.tag_uri << ": " << again.message;
    EXPECT_STREQ(again.hex, binary.hex) << source;
    // The raw URI gives the bits back too.
    velmora_epc_binary raw;
    ASSERT_EQ(velmora_epc_encode_uri(epc.raw_uri, VELMORA_EPC_NONE, -1, &raw), VELMORA_EPC_OK)
        << raw.message;
    EXPECT_STREQ(raw.hex, binary.hex) << source;
}

TEST(RoundTrip, Samples) {
    for (const auto& sample : velmora::epc::test::Samples()) {
        velmora_epc_binary binary;
        ASSERT_EQ(velmora_epc_encode_uri(sample.tag_uri, VELMORA_EPC_NONE, -1, &binary),
                  VELMORA_EPC_OK);
        ExpectRoundTrip(binary, sample.tag_uri);
    }
}

TEST(RoundTrip, RandomValidEpcsOfEveryScheme) {
    std::mt19937_64 random(7);
    for (int scheme = 1; scheme < VELMORA_EPC_SCHEME_COUNT; ++scheme) {
        SCOPED_TRACE(velmora_epc_scheme_name(scheme));
        for (int i = 0; i < 2000; ++i) {
            const std::string uri = velmora::epc::test::RandomTagUri(scheme, random);
            velmora_epc_binary binary;
            ASSERT_EQ(velmora_epc_encode_uri(uri.c_str(), VELMORA_EPC_NONE, -1, &binary),
                      VELMORA_EPC_OK)
                << uri << ": " << binary.message;
            ExpectRoundTrip(binary, uri);
            if (testing::Test::HasFailure()) return;
        }
    }
}

TEST(RoundTrip, AnyBitsDecodeToSomethingOrARefusalNeverBoth) {
    // Random bits with each scheme's header: whatever decodes encodes back to the same bits.
    std::mt19937_64 random(11);
    const int headers[] = {0x30, 0x36, 0x31, 0x32, 0x39, 0x33, 0x37, 0x34, 0x38, 0x2D, 0x2E,
                           0x2C, 0x3A, 0x3E, 0x3C, 0x3D, 0x3F, 0x40, 0x41, 0x35, 0x2F, 0x3B};
    int decoded = 0;
    for (int i = 0; i < 40000; ++i) {
        std::uint8_t bytes[32];
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        bytes[0] = static_cast<std::uint8_t>(headers[random() % std::size(headers)]);
        const std::size_t bits = 8 * (12 + 2 * (random() % 11));
        // Zero bits from a random place on, as a tag's EPC bank past its EPC.
        for (std::size_t b = 10 + random() % 22; b < sizeof bytes; ++b)
            bytes[b] = 0;
        velmora_epc epc;
        if (velmora_epc_decode(bytes, bits, &epc) != VELMORA_EPC_OK) {
            EXPECT_STREQ(epc.pure_uri, "");
            continue;
        }
        ++decoded;
        velmora_epc_binary again;
        ASSERT_EQ(velmora_epc_encode_uri(epc.tag_uri, VELMORA_EPC_NONE, -1, &again), VELMORA_EPC_OK)
            << epc.tag_uri << ": " << again.message;
        // The bits it has; past them, the input's bits are zero (or the decode had refused).
        for (std::size_t b = 0; b < again.byte_count && b < bits / 8; ++b) {
            ASSERT_EQ(again.bytes[b], bytes[b]) << epc.tag_uri << " byte " << b;
        }
    }
    EXPECT_GT(decoded, 1000);
}

}  // namespace
