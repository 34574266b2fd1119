// The EPC codec fed arbitrary bytes:
//   byte 0 % 4 == 0  the rest is EPC bits (byte 0 / 4 % 8: how many bits of the last byte to drop)
//            == 1  the rest is a URI to encode
//            2, 3  the rest is a GS1 element string or Digital Link URI (byte 0 / 4 % 7 + 6: the
//                  company prefix's length)
// Whatever decodes encodes back to the same bits, whatever encodes decodes, and a refusal says
// why; AddressSanitizer and UndefinedBehaviorSanitizer watch the rest. The TID decoder reads
// every mode-0 input too (valid EPC or not), the PC decoder its first two bytes.
#include <velmora/epc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A decoded EPC's tag URI encodes to the bits it came from (past them the input was zero).
void ExpectEncodesBack(const velmora_epc& epc, const std::uint8_t* bytes, std::size_t bits) {
    Expect(epc.pure_uri[0] != '\0' && epc.tag_uri[0] != '\0', "a decoded EPC has its URIs");
    Expect(epc.message[0] == '\0', "a decoded EPC has no message");
    velmora_epc_binary again;
    Expect(velmora_epc_encode_uri(epc.tag_uri, VELMORA_EPC_NONE, -1, &again) == VELMORA_EPC_OK,
           "a decoded EPC's tag URI encodes");
    Expect(again.scheme == epc.scheme, "it encodes in the scheme it was decoded from");
    for (std::size_t bit = 0; bit < static_cast<std::size_t>(again.bits) && bit < bits; ++bit) {
        const int ours = (again.bytes[bit / 8] >> (7 - bit % 8)) & 1;
        const int theirs = (bytes[bit / 8] >> (7 - bit % 8)) & 1;
        Expect(ours == theirs, "encode(decode(x)) == x");
    }
    char link[1024];
    Expect(velmora_epc_digital_link(&epc, nullptr, link, sizeof link) == VELMORA_EPC_OK,
           "the Digital Link fits 1024 bytes");
}

// The same bytes as a TID: whatever it finds lies within them and within its fields' widths.
void Tid(const std::uint8_t* data, std::size_t size) {
    velmora_epc_tid tid;
    const int status = velmora_epc_tid_decode(data, size, &tid);
    Expect(status == tid.status, "the TID's status returned is the status kept");
    Expect(tid.maker != nullptr, "a TID has a maker's name, if only an empty one");
    if (status != VELMORA_EPC_OK) {
        Expect(tid.message[0] != '\0' && tid.serial_bits == 0, "a refused TID says why");
        return;
    }
    Expect(tid.allocation_class == data[0], "the allocation class is the first byte");
    Expect(
        tid.mask_designer >= -1 && tid.mask_designer < 512 && tid.model >= -1 && tid.model < 4096,
        "the mask designer and model fit their bits");
    Expect(tid.serial_bits >= 0 && static_cast<std::size_t>(tid.serial_bits) <= 8 * size,
           "a TID serial lies in the bytes read");
    Expect(std::strlen(tid.serial) == static_cast<std::size_t>(tid.serial_bits) / 4,
           "the serial's hex is as long as its bits");
}

void Bits(const std::uint8_t* data, std::size_t size, unsigned drop) {
    Tid(data, size);
    std::size_t bits = size * 8;
    bits = bits > drop ? bits - drop : 0;
    velmora_epc epc;
    const int status = velmora_epc_decode(data, bits, &epc);
    Expect(status == epc.status, "the status returned is the status kept");
    Expect(std::strncmp(epc.raw_uri, "urn:epc:raw:", 12) == 0, "every decoding has its raw URI");
    if (status != VELMORA_EPC_OK) {
        Expect(epc.message[0] != '\0', "a refusal says why");
        Expect(epc.pure_uri[0] == '\0' && epc.field_count == 0, "a refusal has no identity");
        return;
    }
    ExpectEncodesBack(epc, data, bits);
}

void Encoded(const velmora_epc_binary& binary) {
    if (binary.status != VELMORA_EPC_OK) {
        Expect(binary.message[0] != '\0', "a refused encoding says why");
        return;
    }
    Expect(binary.byte_count % 2 == 0 && binary.byte_count <= VELMORA_EPC_MAX_BYTES,
           "an encoding is whole words");
    velmora_epc epc;
    if (binary.scheme == VELMORA_EPC_NONE) return;  // a raw URI: any bits
    Expect(velmora_epc_decode(binary.bytes, 8 * binary.byte_count, &epc) == VELMORA_EPC_OK,
           "what encodes decodes");
    ExpectEncodesBack(epc, binary.bytes, 8 * binary.byte_count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const unsigned mode = data[0] % 4;
    const unsigned parameter = data[0] / 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    velmora_epc_binary binary;
    switch (mode) {
        case 0:
            Bits(data + 1, size - 1, parameter % 8);
            velmora_epc_pc pc;
            velmora_epc_pc_decode(
                static_cast<std::uint16_t>(data[0] << 8 | (size > 1 ? data[1] : 0)), &pc);
            break;
        case 1:
            velmora_epc_encode_uri(text.c_str(), VELMORA_EPC_NONE, -1, &binary);
            Encoded(binary);
            break;
        default:
            velmora_epc_encode_gs1(text.c_str(), static_cast<int>(parameter % 7 + 6),
                                   VELMORA_EPC_NONE, -1, &binary);
            Encoded(binary);
            break;
    }
    return 0;
}
