// The two region bytes: bits 7-6 of the first and of the second byte are bits 3-2 and 1-0 of
// the region code; bits 5-0 are the highest and the lowest channel index.
#pragma once

#include <cstdint>

namespace velmora::sim {

// Channels of regions 1 to 4 (0 for an unknown region).
inline std::uint8_t RegionChannelCount(std::uint8_t region) {
    switch (region) {
        case 1:
            return 20;
        case 2:
            return 50;
        case 3:
            return 32;
        case 4:
            return 15;
        default:
            return 0;
    }
}

inline std::uint8_t RegionCode(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint8_t>(((high >> 6) << 2) | (low >> 6));
}

// A known region and lowest <= highest < the region's channel count.
inline bool RegionBytesValid(std::uint8_t high, std::uint8_t low) {
    const std::uint8_t count = RegionChannelCount(RegionCode(high, low));
    const std::uint8_t highest = high & 0x3F, lowest = low & 0x3F;
    return count != 0 && lowest <= highest && highest < count;
}

}  // namespace velmora::sim
