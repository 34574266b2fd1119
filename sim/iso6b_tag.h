// An ISO 18000-6B tag: an 8-byte UID and byte-addressed memory with a lock per byte. The UID
// occupies memory bytes 0 to 7, which come locked.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/bytes.h"

namespace velmora::sim {

struct Iso6bTag {
    static constexpr std::size_t kDefaultMemoryBytes = 224;

    std::array<std::uint8_t, 8> uid{};
    Bytes memory;              // bytes 0-7 equal the UID
    std::vector<bool> locked;  // one flag per memory byte
    std::uint8_t rssi = 0xB0;
    std::uint8_t antenna = 1;

    static Iso6bTag Make(const std::array<std::uint8_t, 8>& uid,
                         std::size_t memory_bytes = kDefaultMemoryBytes);
};

// ISO 18000-6B group select conditions (condition byte of the multiple-tag inventory).
namespace iso6b_condition {
inline constexpr std::uint8_t kEqual = 0;
inline constexpr std::uint8_t kNotEqual = 1;
inline constexpr std::uint8_t kGreater = 2;
inline constexpr std::uint8_t kLower = 3;
}  // namespace iso6b_condition

// Whether a tag satisfies a group select: the memory bytes from `address` whose bit is set in
// `byte_mask` (bit 7 for the first of the 8 compare bytes) compared with the compare data,
// first byte most significant. False for an unknown condition.
bool Iso6bGroupSelect(const Iso6bTag& tag, std::uint8_t condition, std::uint8_t address,
                      std::uint8_t byte_mask, const std::array<std::uint8_t, 8>& compare);

}  // namespace velmora::sim
