// Prints EPCs, one line each: the hex, then this codec's decoding as JSON. compare_epc_tds.js and
// compare_digital_link.js decode the same hex (or translate the element string) with other
// codecs and compare.
//   velmora_epc_corpus COUNT SEED SCHEME...   random valid EPCs of the schemes named
//   velmora_epc_corpus samples                the worked examples of samples.cpp, each with the
//                                             meaning it is written with ("expected")
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "random_epc.h"
#include "samples.h"

namespace {

void PrintJsonString(const char* text) {
    std::putchar('"');
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') std::putchar('\\');
        std::putchar(*p);
    }
    std::putchar('"');
}

void PrintMember(const char* name, const char* value) {
    std::printf(",\"%s\":", name);
    PrintJsonString(value);
}

// The line of one EPC: its hex, what this codec decodes and the source it was made from.
void PrintDecoding(const velmora_epc_binary& binary, const char* source) {
    velmora_epc epc;
    velmora_epc_decode(binary.bytes, 8 * binary.byte_count, &epc);
    std::printf("%s\t{\"source\":", binary.hex);
    PrintJsonString(source);
    std::printf(",\"status\":%d,\"scheme\":", epc.status);
    PrintJsonString(epc.scheme_name);
    std::printf(",\"filter\":%d,\"partition\":%d", epc.filter, epc.partition);
    PrintMember("tag_uri", epc.tag_uri);
    PrintMember("pure_uri", epc.pure_uri);
    PrintMember("element_string", epc.element_string);
    char link[1024] = "";
    if (epc.element_string[0] != '\0' &&
        velmora_epc_digital_link(&epc, nullptr, link, sizeof link) != VELMORA_EPC_OK) {
        link[0] = '\0';
    }
    PrintMember("digital_link", link);
    for (int f = 0; f < epc.field_count; ++f)
        PrintMember(epc.fields[f].name, epc.fields[f].value);
}

int PrintSamples() {
    for (const auto& sample : velmora::epc::test::Samples()) {
        velmora_epc_binary binary;
        if (velmora_epc_encode_uri(sample.tag_uri, VELMORA_EPC_NONE, -1, &binary) !=
            VELMORA_EPC_OK) {
            std::fprintf(stderr, "%s: %s\n", sample.tag_uri, binary.message);
            return 1;
        }
        PrintDecoding(binary, sample.tag_uri);
        std::printf(",\"expected\":{\"hex\":");
        PrintJsonString(sample.hex);
        PrintMember("tag_uri", sample.tag_uri);
        PrintMember("pure_uri", sample.pure_uri);
        PrintMember("element_string", sample.element_string);
        PrintMember("digital_link", sample.digital_link);
        std::printf("}}\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "samples") == 0) return PrintSamples();
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: velmora_epc_corpus COUNT SEED SCHEME...\n"
                     "       velmora_epc_corpus samples\n");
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
        PrintDecoding(binary, uri.c_str());
        std::printf("}\n");
    }
    return 0;
}
