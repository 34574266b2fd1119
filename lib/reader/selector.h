// How the reader API's tag selector becomes the EPC-or-mask arguments of the C interface's
// Gen2 access functions, and its other argument conversions.
#pragma once

#include <cstdint>

#include <velmora/reader.h>

namespace velmora::reader {

struct Gen2Target {
    const unsigned char* epc = nullptr;
    unsigned char epcWords = 0;  // 0xFF: by mask
    unsigned char maskBank = 0;
    unsigned char maskAddress[2] = {};
    unsigned char maskBits = 0;
    const unsigned char* maskBytes = nullptr;
};

// False with a message when the selector names no tag or is malformed.
bool TargetOf(const velmora_selector* selector, Gen2Target* target, const char** message) noexcept;

// A 32-bit password as the four bytes the reader takes (most significant first).
void PasswordBytes(std::uint32_t password, unsigned char bytes[4]) noexcept;

}  // namespace velmora::reader
