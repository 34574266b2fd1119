/*
 * Splits a Gen2 tag's PC word and TID bytes into the fields of the C interface's structs and names
 * a TID's mask designer from a generated list. The TID decoder sets its defaults first, then lets
 * the allocation class decide how the remaining bytes are read. A serial is written as hex text,
 * and only when all its bytes are there.
 */
#include "tag_memory.h"

#include "bits.h"
#include "text.h"

namespace velmora::epc {

namespace {

// The included table's rows are read through this type, so its fields and the generated file must
// change together.
struct MaskDesigner {
    int id;
    const char* name;
};

// Generated from mask_designers.tsv.
#include "velmora_epc_mask_designers.inc"

}  // namespace

// An unknown id gives an empty string, not nullptr, so the result can be printed as it is.
const char* MaskDesignerName(int id) {
    for (const MaskDesigner& designer : kMaskDesigners) {
        if (designer.id == id) return designer.name;
    }
    return "";
}

const char* MaskDesignerListDate() {
    return kMaskDesignerListDate;
}

// The toggle bit decides what the low byte means, and the other reading gets its neutral value: 0
// for attributes, -1 for the AFI. For example, 0x3000 gives 6 words (96 bits), toggle 0 and no
// attributes.
void DecodePc(std::uint16_t pc, velmora_epc_pc& out) {
    out.length_words = pc >> 11;
    out.umi = (pc >> 10) & 1;
    out.xpc = (pc >> 9) & 1;
    out.toggle = (pc >> 8) & 1;
    out.attributes = out.toggle == 0 ? (pc & 0xFF) : 0;
    out.afi = out.toggle == 1 ? (pc & 0xFF) : -1;
}

int DecodeTid(const std::uint8_t* bytes, std::size_t byte_count, velmora_epc_tid& out) {
    out.status = VELMORA_EPC_OK;
    out.allocation_class = -1;
    out.xtid = out.security = out.file = 0;
    out.mask_designer = out.model = -1;
    out.maker = "";
    out.serial_bits = 0;
    out.serial[0] = out.message[0] = '\0';
    // The E2 branch reads 8 + 1 + 1 + 1 + 9 + 12 = 32 bits without asking again, so this check
    // must come first.
    if (byte_count < 4) {
        out.status = VELMORA_EPC_LENGTH;
        Text message(out.message, sizeof out.message);
        message.Append("a TID starts with 32 bits, this one has ");
        message.AppendDecimal(byte_count * 8);
        return out.status;
    }
    BitReader reader(bytes, byte_count * 8);
    out.allocation_class = static_cast<int>(reader.Read(8));
    if (out.allocation_class == 0xE2) {
        out.xtid = static_cast<int>(reader.Read(1));
        out.security = static_cast<int>(reader.Read(1));
        out.file = static_cast<int>(reader.Read(1));
        out.mask_designer = static_cast<int>(reader.Read(9));
        out.model = static_cast<int>(reader.Read(12));
        out.maker = MaskDesignerName(out.mask_designer);
        if (out.xtid == 1 && reader.Has(16)) {
            // The XTID header's three most significant bits give the serial's length.
            const unsigned header = static_cast<unsigned>(reader.Read(16));
            const unsigned serialization = header >> 13;
            if (serialization > 0) {
                // A value of 1 means 48 bits and each step adds 16, so the largest, 7, means 144
                // bits or 18 bytes.
                const unsigned bits = 48 + 16 * (serialization - 1);
                // A TID read only in part keeps serial_bits at 0 and an empty serial, and the
                // status stays OK.
                if (reader.Has(bits)) {
                    out.serial_bits = static_cast<int>(bits);
                    Text serial(out.serial, sizeof out.serial);
                    for (unsigned i = 0; i < bits / 8; ++i) {
                        serial.AppendHexByte(static_cast<unsigned>(reader.Read(8)));
                    }
                }
            }
        }
    } else if (out.allocation_class == 0xE0 || out.allocation_class == 0xE3) {
        // ISO/IEC 7816-6 registration: the maker's 8-bit code, then its serial.
        out.mask_designer = static_cast<int>(reader.Read(8));
        // Only class E0 has a serial here, in bytes 2 to 7, so it needs 8 bytes in all. With 4 to
        // 7 bytes the maker's code is still given.
        const std::size_t serial_bytes = out.allocation_class == 0xE0 ? 6 : 0;
        if (serial_bytes > 0 && byte_count >= 2 + serial_bytes) {
            out.serial_bits = static_cast<int>(8 * serial_bytes);
            Text serial(out.serial, sizeof out.serial);
            for (std::size_t i = 0; i < serial_bytes; ++i)
                serial.AppendHexByte(bytes[2 + i]);
        }
    }
    return out.status;
}

}  // namespace velmora::epc
