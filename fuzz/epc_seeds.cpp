// The EPC codec's seeds: each worked example as bits, as its tag and pure URIs, and as its
// element string and Digital Link, bits that must be refused, and TIDs (in the input layout of
// epc_fuzz.cpp).
#include <velmora/epc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/epc/samples.h"

namespace velmora::fuzz {

void EpcSeeds(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    int index = 0;
    auto write = [&](unsigned char mode, const void* data, std::size_t size) {
        std::ofstream file(dir / ("sample-" + std::to_string(index++)), std::ios::binary);
        file.put(static_cast<char>(mode));
        file.write(static_cast<const char*>(data), static_cast<long>(size));
    };
    for (const auto& sample : velmora::epc::test::Samples()) {
        velmora_epc_binary binary;
        if (velmora_epc_encode_uri(sample.tag_uri, VELMORA_EPC_NONE, -1, &binary) !=
            VELMORA_EPC_OK) {
            continue;
        }
        write(0, binary.bytes, binary.byte_count);
        write(1, sample.tag_uri, std::strlen(sample.tag_uri));
        write(1, sample.pure_uri, std::strlen(sample.pure_uri));
        velmora_epc epc;
        velmora_epc_decode(binary.bytes, 8 * binary.byte_count, &epc);
        const char* prefix = velmora_epc_field_value(&epc, "company_prefix");
        // Mode 2 with byte 0 / 4 % 7 + 6 the company prefix's length.
        const unsigned char gs1 =
            static_cast<unsigned char>(2 + 4 * ((prefix ? std::strlen(prefix) : 7) - 6));
        write(gs1, sample.element_string, std::strlen(sample.element_string));
        write(gs1, sample.digital_link, std::strlen(sample.digital_link));
    }
    auto write_hex = [&](const std::string& hex) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        write(0, bytes.data(), bytes.size());
    };
    // Bits that must be refused: each header of the schemes with Digital Link data (followed by
    // the bits of a GTIN-like key), and a cpi-var serial of 13 digits.
    const char* digits = "0123456789ABCDEF";
    for (unsigned header = 0xF0; header <= 0xFC; ++header) {
        write_hex(std::string{digits[header >> 4], digits[header & 15]} +
                  "0074257BF7194E4000001A8500");
    }
    write_hex("3DB65B116B8BC0FFFFFFFFFF");
    // TIDs, which the target decodes from the same bytes: extended ones with 48- and 64-bit
    // serials, a short one, ones whose serial is cut off, and an ISO/IEC 7816-6 one.
    for (const char* tid :
         {"E28011002000123456789ABC", "E280B0A04000000102030405060708", "E2003412",
          "E28011002000ABCD", "E28011002000E000", "E004010203040506"}) {
        write_hex(tid);
    }
}

}  // namespace velmora::fuzz
