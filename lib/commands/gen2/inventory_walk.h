// The frame layouts of the two multi-frame answers of the Gen2 family.
#pragma once

#include "gen2/frame_walk.h"
#include "link/train_status.h"

namespace velmora::gen2 {

// Inventory answers (Cmd 0x01, 0x00): Data 0 is the frame byte handed to the caller,
// Data 1 the tag count, tag data from byte 6. Status values: link/train_status.h.
inline constexpr std::size_t kInventoryFrameByte = 4;
inline constexpr FrameLayout kInventoryFrames{
    .countByte = 5, .tagDataStart = 6, .isDataFrame = link::train::InventoryDataFrame};

// Buffer reads (Cmd 0x72): Data 0 is the tag count, tag data from byte 5.
inline constexpr FrameLayout kBufferFrames{
    .countByte = 4, .tagDataStart = 5, .isDataFrame = link::train::BufferDataFrame};

}  // namespace velmora::gen2
