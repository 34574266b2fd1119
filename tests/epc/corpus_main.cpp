// Prints random valid EPCs of the schemes named, one line each: the hex, then this codec's
// decoding as JSON. compare_epc_tds.js decodes the same hex with another codec and compares.
//   velmora_epc_corpus COUNT SEED SCHEME...
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "random_epc.h"

namespace {

void PrintJsonString(const char* text) {
    std::putchar('"');
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') std::putchar('\\');
        std::putchar(*p);
    }
    std::putchar('"');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: velmora_epc_corpus COUNT SEED SCHEME...\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));
    for (long i = 0; i < count; ++i) {
        const int scheme = velmora_epc_scheme_of(argv[3 + i % (argc - 3)]);
        if (scheme == VELMORA_EPC_NONE) {
            std::fprintf(stderr, "no scheme %s\n", argv[3 + i % (argc - 3)]);
            return 2;
        }
        const std::string uri = velmora::epc::test::RandomTagUri(scheme, random);
        velmora_epc_binary binary;
        if (velmora_epc_encode_uri(uri.c_str(), VELMORA_EPC_NONE, -1, &binary) != VELMORA_EPC_OK) {
            std::fprintf(stderr, "%s: %s\n", uri.c_str(), binary.message);
            return 1;
        }
        velmora_epc epc;
        velmora_epc_decode(binary.bytes, 8 * binary.byte_count, &epc);
        std::printf("%s\t{\"source\":", binary.hex);
        PrintJsonString(uri.c_str());
        std::printf(",\"status\":%d,\"scheme\":", epc.status);
        PrintJsonString(epc.scheme_name);
        std::printf(",\"filter\":%d,\"partition\":%d,\"tag_uri\":", epc.filter, epc.partition);
        PrintJsonString(epc.tag_uri);
        std::printf(",\"pure_uri\":");
        PrintJsonString(epc.pure_uri);
        for (int f = 0; f < epc.field_count; ++f) {
            std::printf(",\"%s\":", epc.fields[f].name);
            PrintJsonString(epc.fields[f].value);
        }
        std::printf("}\n");
    }
    return 0;
}
