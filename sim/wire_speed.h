// The time bytes take on a serial line: 8N1, ten bits a byte (start, eight data, stop).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/clock.h"

namespace velmora::sim {

// The rate of a baud index (0x28): 0 9600, 1 19200, 2 38400, 3 to 5 57600, 6 115200; other
// indices 57600.
unsigned BaudRateOfIndex(std::uint8_t index);

// How long `bytes` bytes take at `baud` (0: no time).
Clock::duration WireTime(std::size_t bytes, unsigned baud);

}  // namespace velmora::sim
