// What a reader in active mode sends unasked, read without a request: on a serial link the
// bytes already queued, on TCP one wait and one receive.
#pragma once

#include <cstdint>

#include "link/exchange_context.h"

namespace velmora::link {

// Whether `handle` has such a read: serial handles and TCP ports up to 19999.
bool ActiveReceivable(int handle) noexcept;

// Serial: at most 1000 bytes already queued, without waiting; the rest stays queued (0x37
// for a closed port). TCP: one wait of up to a second, then one receive of up to 8000
// bytes, all for the caller, RxBuffer and the received-length counter keeping the first
// 6000 (0x30 when nothing became readable). 0 with bytes, 0x0E for none.
int ReceiveActive(std::uint8_t* buffer, std::int32_t* count,
                  const ExchangeContext& context) noexcept;

}  // namespace velmora::link
