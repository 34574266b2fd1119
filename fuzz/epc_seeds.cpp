// The EPC codec's seeds: each worked example as bits, as its tag and pure URIs, and as its
// element string and Digital Link (in the input layout of epc_fuzz.cpp).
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
}

}  // namespace velmora::fuzz
