#include "sim/tag_mask.h"

#include "codecs/frame/frame.h"

namespace velmora::sim {

std::optional<TagMask> TagMask::Parse(ByteView bytes) {
    if (bytes.size() < 4) return std::nullopt;
    TagMask mask;
    mask.bank = bytes[0];
    mask.bit_address = BigEndian16(&bytes[1]);
    mask.bit_length = bytes[3];
    const std::size_t count = link::MaskByteCount(mask.bit_length);
    // A 12-bit mask needs 2 bytes after the 4 leading ones, 6 in all; further bytes are ignored.
    if (bytes.size() < 4 + count) return std::nullopt;
    mask.bits.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(count));
    return mask;
}

bool TagMask::Matches(const Gen2Tag& tag) const {
    // A bank above kUser fails even a 0-bit mask, which keeps the index below in range.
    if (bank > bank::kUser) return false;
    const Bytes& memory = tag.banks[bank];
    for (std::size_t i = 0; i < bit_length; ++i) {
        const std::size_t tag_bit = bit_address + i;
        // A mask that runs past the end of the bank does not match. Bit 0 is a byte's top bit, so
        // tag bit 35 is byte 4 shifted right by 4.
        if (tag_bit / 8 >= memory.size()) return false;
        const bool want = (bits[i / 8] >> (7 - i % 8)) & 1;
        const bool have = (memory[tag_bit / 8] >> (7 - tag_bit % 8)) & 1;
        if (want != have) return false;
    }
    return true;
}

}  // namespace velmora::sim
