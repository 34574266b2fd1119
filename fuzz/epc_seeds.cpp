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
        if (velmora_epc_encode_uri(sample.tagUri, VELMORA_EPC_NONE, -1, &binary) != VELMORA_EPC_OK) {
            continue;
        }
        write(0, binary.bytes, binary.byte_count);
        write(1, sample.tagUri, std::strlen(sample.tagUri));
        write(1, sample.pureUri, std::strlen(sample.pureUri));
        velmora_epc epc;
        velmora_epc_decode(binary.bytes, 8 * binary.byte_count, &epc);
        const char* prefix = velmora_epc_field_value(&epc, "company_prefix");
        // Mode 2 with byte 0 / 4 % 7 + 6 the company prefix's length.
        const unsigned char gs1 = static_cast<unsigned char>(2 + 4 * ((prefix ? std::strlen(prefix) : 7) - 6));
        write(gs1, sample.elementString, std::strlen(sample.elementString));
        write(gs1, sample.digitalLink, std::strlen(sample.digitalLink));
    }
}

}  // namespace velmora::fuzz
