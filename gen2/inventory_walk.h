// The frame layouts of the two multi-frame answers of the Gen2 family.
#pragma once

#include "gen2/frame_walk.h"

namespace velmora::gen2 {

// Inventory answers (Cmd 0x01, 0x00): Data 0 is the frame byte handed to the caller,
// Data 1 the tag count, tag data from byte 6. Status 1 to 4 are data frames.
inline constexpr std::size_t kInventoryFrameByte = 4;
inline constexpr FrameLayout kInventoryFrames{
    5, 6, [](std::uint8_t status) { return status >= 1 && status <= 4; }};

// Buffer reads (Cmd 0x72): Data 0 is the tag count, tag data from byte 5. Status 1 and 3
// are data frames.
inline constexpr FrameLayout kBufferFrames{
    4, 5, [](std::uint8_t status) { return status == 1 || status == 3; }};

}  // namespace velmora::gen2
