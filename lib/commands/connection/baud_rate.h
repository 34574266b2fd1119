// Changing the serial baud rate: the reader is told first, then a serial port follows it.
#pragma once

#include <cstdint>

#include "link/exchange_context.h"

namespace velmora::connection {

// Host baud rate for a baud index of the change: 0 keeps the port's rate. Indexes 3 and 4
// have none (see FollowBaudChange).
std::uint32_t BaudChangeRate(std::uint8_t baud_index) noexcept;

// After the reader answered `status`: on a serial handle, switches the port to the rate of
// `baud_index` with the time-outs of a baud change; other handles keep everything. The
// result of SetBaudRate: the Status, 0xFF for index 3 or 4 on a serial handle (port left as
// it was), 0x30 when the port could not be reconfigured (it is then closed).
int FollowBaudChange(const link::ExchangeContext& context, std::uint8_t baud_index,
                     std::uint8_t status) noexcept;

}  // namespace velmora::connection
