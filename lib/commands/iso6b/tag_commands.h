// What the ISO 18000-6B commands share: the UID every memory command names its tag by,
// and the tag error code, which callers hand over as an int.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/transaction.h"

namespace velmora::iso6b {

inline constexpr std::size_t kUidBytes = 8;

// Answers of Len 5 or less carry no inventory data.
inline constexpr std::uint8_t kMinDataLen = 6;

// The request of a memory command: its address byte, then the tag's UID.
inline link::Request& AddressedToUid(link::Request& request, std::uint8_t byte_address,
                                     const std::uint8_t* uid) noexcept {
    return request.Byte(byte_address).Bytes(uid, kUidBytes);
}

// The error code as the runner writes it (-1 on success is 0xFFFFFFFF).
inline std::uint32_t* ErrorCodeOf(int* error_code) noexcept {
    return reinterpret_cast<std::uint32_t*>(error_code);
}

}  // namespace velmora::iso6b
