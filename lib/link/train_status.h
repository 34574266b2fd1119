// The Status values of the frames of multi-frame answers: what the receive's completion
// tests (receive_engine.cpp) and the frame walks (gen2/inventory_walk.h) both read.
#pragma once

#include <cstdint>

namespace velmora::link::train {

// Inventory answers (Cmd 0x01, 0x00): Status 1 to 4 are data frames; 3 and 4 say that
// more frames follow, so the train ends with a frame whose Status is neither.
inline constexpr std::uint8_t kInventoryFirstData = 1;
inline constexpr std::uint8_t kInventoryLastData = 4;
inline constexpr std::uint8_t kInventoryMoreFollows = 3;
inline constexpr std::uint8_t kInventoryMoreFollowsFull = 4;

constexpr bool InventoryDataFrame(std::uint8_t status) noexcept {
    return status >= kInventoryFirstData && status <= kInventoryLastData;
}
constexpr bool InventoryMoreFollows(std::uint8_t status) noexcept {
    return status == kInventoryMoreFollows || status == kInventoryMoreFollowsFull;
}

// Buffer reads (Cmd 0x72): Status 1 ends the train, 3 says more follows; both are data
// frames.
inline constexpr std::uint8_t kBufferLast = 1;
inline constexpr std::uint8_t kBufferMoreFollows = 3;

constexpr bool BufferDataFrame(std::uint8_t status) noexcept {
    return status == kBufferLast || status == kBufferMoreFollows;
}

// Tag-buffer information (Cmd 0x43): the frame with Status 0 closes the answer.
inline constexpr std::uint8_t kTagInfoClosing = 0;

}  // namespace velmora::link::train
