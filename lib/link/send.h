// Sending a frame on the link of a context.
#pragma once

#include <cstdint>

#include "link/exchange_context.h"

namespace velmora::link {

// The result of SendDataToPort: 0, 0x30, 0x37, or on USB -1, -2, -3. A transport with
// sendClearsRxBuffer (TCP) starts a fresh receive first, whatever the send's outcome.
int SendFrame(const ExchangeContext& context, const std::uint8_t* bytes,
              std::uint32_t count) noexcept;

}  // namespace velmora::link
