// The 148-byte adjustment block that GetAdjustPara (0x65) returns:
//   0-30    DAC and power list (as 0x2C stored it)
//   31      DAC value
//   32-33   DC offset, low byte first
//   34, 35  QS first, second
//   36-99   A values: for selectors 0 to 7, the first then the second value, 4 bytes each, LE
//   100-147 the table of the last automatic table run (0x63)
#pragma once

#include "sim/bytes.h"
#include "sim/reader_settings.h"

namespace velmora::sim {

inline constexpr std::size_t kAdjustBlockBytes = 148;

Bytes ComposeAdjustBlock(const Calibration& calibration);

}  // namespace velmora::sim
