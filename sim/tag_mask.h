// The mask block of Gen2 requests and of the reader's stored mask: memory bank, bit start
// address (2 bytes, high byte first), bit length, then the mask bytes (bit length / 8, rounded
// up), the first mask bit being the most significant bit of the first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/bytes.h"
#include "sim/gen2_tag.h"

namespace velmora::sim {

struct TagMask {
    std::uint8_t bank = bank::kEpc;
    std::uint16_t bit_address = 0;
    std::uint8_t bit_length = 0;
    Bytes bits;  // MaskByteCount(bit_length) bytes

    // Reads a mask block from the front of `bytes`; nothing when the bytes are too short.
    static std::optional<TagMask> Parse(ByteView bytes);
    std::size_t WireSize() const { return 4 + bits.size(); }
    // Whether the tag's bank holds the mask bits at the bit address. A 0-bit mask matches all.
    bool Matches(const Gen2Tag& tag) const;
};

}  // namespace velmora::sim
