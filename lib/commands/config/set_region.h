// The Set Region exchange, shared by SetRegion and the region-and-channel functions.
#pragma once

#include <cstdint>

#include "link/exchange_context.h"

namespace velmora::config {

// Sends the two region bytes (region code bits and channel range) with Cmd 0x22. The
// answer's Adr is written back once CRC and reCmd passed, whatever the Status; the result
// is the Status or the transaction's own code. The caller holds the API lock.
int SendRegionBytes(std::uint8_t* address, std::uint8_t region_byte0, std::uint8_t region_byte1,
                    const link::ExchangeContext& context) noexcept;

}  // namespace velmora::config
