// Layout of the frames exchanged with a reader.
//   request:  Len, Adr, Cmd,           Data..., CRC low, CRC high
//   response: Len, Adr, reCmd, Status, Data..., CRC low, CRC high
// Len counts the bytes after itself, so a frame is Len + 1 bytes and at most 256.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::link {

inline constexpr std::size_t kMaxFrameBytes = 256;
inline constexpr std::size_t kMaxRequestData = 251;  // Len 255 minus Adr, Cmd and the CRC
inline constexpr std::size_t kResponseDataOffset = 4;

namespace frame {
inline constexpr std::size_t kLen = 0;
inline constexpr std::size_t kAdr = 1;
inline constexpr std::size_t kCmd = 2;
inline constexpr std::size_t kStatus = 3;
}  // namespace frame

// Mask bytes that follow a mask bit length: the bit count divided by 8, rounded up.
constexpr std::size_t MaskByteCount(std::uint8_t bits) noexcept {
    return (bits >> 3) + ((bits & 7u) != 0 ? 1u : 0u);
}

}  // namespace velmora::link
