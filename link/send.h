// Sending a frame on a link, by the handle's range.
#pragma once

#include <cstdint>

namespace velmora::link {

// The result of SendDataToPort: 0, 0x30, 0x37, or on USB -1, -2, -3.
int SendFrame(const std::uint8_t* bytes, std::uint32_t count, int handle) noexcept;

}  // namespace velmora::link
