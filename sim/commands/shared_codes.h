// Handlers of the two command codes that carry two commands each, told apart by Len:
// 0x60 Len 9 enables a test frequency, Len 7 sets the work time; 0x61 Len 5 reads an AD value,
// Len 4 reads the work time.
#pragma once

#include "sim/command_context.h"

namespace velmora::sim {

void EnableTestFrequency(CommandContext& ctx);  // 0x60, Data: frequency (4, LE), on/off
void SetWorkTime(CommandContext& ctx);          // 0x60, Data: 0x00, first, second
void GetAdValue(CommandContext& ctx);           // 0x61, Data: selector
void GetWorkTime(CommandContext& ctx);          // 0x61, no Data

}  // namespace velmora::sim
