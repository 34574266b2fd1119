// The two region bytes of Set Region: bits 7-6 of each carry two bits of the region code,
// bits 5-0 the highest (byte 0) and the lowest (byte 1) channel index.
#pragma once

#include <cstdint>

namespace velmora::region {

struct RegionBytes {
    std::uint8_t byte0;
    std::uint8_t byte1;
};

// Region 5 has no code of its own on the wire: it travels as code 2 with both channel
// indexes raised by 26, modulo 64. Every other number sends its low four bits.
constexpr RegionBytes ComposeRegionBytes(int region, std::uint8_t lowest,
                                         std::uint8_t highest) noexcept {
    constexpr unsigned kChannelBits = 0x3F;
    constexpr unsigned kCodeBits = 0xC0;
    constexpr unsigned kRegion5Offset = 26;
    if (region == 5) {
        return {static_cast<std::uint8_t>((highest + kRegion5Offset) & kChannelBits),
                static_cast<std::uint8_t>(((lowest + kRegion5Offset) & kChannelBits) | 0x80)};
    }
    const auto code = static_cast<unsigned>(region);
    return {static_cast<std::uint8_t>((highest & kChannelBits) | ((code << 4) & kCodeBits)),
            static_cast<std::uint8_t>((lowest & kChannelBits) | ((code << 6) & kCodeBits))};
}

}  // namespace velmora::region
