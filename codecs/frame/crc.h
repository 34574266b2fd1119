// CRC-16 of the reader frame protocol (CRC-16/MCRF4XX: reflected polynomial 0x8408,
// initial value 0xFFFF, no final XOR). A frame carries it low byte first behind its
// bytes, which makes the CRC over the whole frame, CRC included, 0x0000.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::link {

inline constexpr std::uint16_t kCrcInitial = 0xFFFF;

// CRC-16 over `length` bytes; 0xFFFF for an empty range.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t length) noexcept;

// Stores the CRC of bytes[0, length) at bytes[length] (low) and bytes[length + 1] (high).
void AppendCrc(std::uint8_t* bytes, std::size_t length) noexcept;

// True when `length` bytes, their own CRC included, leave a zero residue.
bool FrameCrcIntact(const std::uint8_t* frame, std::size_t length) noexcept;

}  // namespace velmora::link
