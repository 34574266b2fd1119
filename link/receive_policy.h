// The receive operations differ in four things only: when the answer is complete, the
// time limits, the chunk sizes, and where the bytes gather. A ReceivePolicy states those;
// the one receive loop (receive_engine.h) carries them out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::link {

enum class Completion : std::uint8_t {
    SingleFrame,     // Len + 1 bytes gathered and Len > 3 (on TCP only the length)
    InventoryTrain,  // frames back to back, the last complete one with Status not 3 or 4
    BufferTrain,     // frames back to back, the last complete one with Status 1
    StatusZeroWalk,  // walking the frames, one whose Status byte has arrived and is 0
    AtAnswer,        // an answer picked out of other bytes, by the AT receive selector
};

enum class Gather : std::uint8_t {
    Destination,  // serial and USB chunks go straight into the caller's buffer
    RxBuffer,     // chunks gather in RxBuffer and are copied out on completion
    WorkArea,     // chunks gather in a work area; only the answer found is copied out
};

// Time limits, in ms from the start of the receive. B is the receive base time.
struct ReceiveLimits {
    std::uint32_t noDataMs;        // give up when nothing came by then; 0: no such limit
    std::uint32_t baseMultiplier;  // overall limit = baseMultiplier * B + overallMs
    std::uint32_t overallMs;
    bool overallReached;  // the overall limit ends the receive when reached, not passed

    std::uint32_t OverallMs(std::uint32_t baseMs) const noexcept {
        return baseMultiplier * baseMs + overallMs;
    }
};

struct ReceivePolicy {
    Completion completion;
    std::size_t serialChunk;     // bytes per serial and USB read
    std::size_t tcpChunk;        // bytes per TCP read; 0: serial links only
    ReceiveLimits serialLimits;  // serial and USB
    ReceiveLimits tcpLimits;
    std::uint32_t serialPauseMs;  // pause after every serial pass that did not complete
    Gather gather;
    std::size_t capacity;  // bytes the gathering area holds; more gives up with 0x30
};

namespace receive {

inline constexpr std::size_t kCapacity = 6000;
inline constexpr std::size_t kAtWorkArea = 8400;

// Most commands: one frame.
inline constexpr ReceivePolicy kFrame{
    Completion::SingleFrame, 100,      20000, {1000, 1, 1000, false}, {1000, 1, 1000, false}, 0,
    Gather::Destination,     kCapacity};
// Inventories: a train of frames ending in one whose Status is neither 3 nor 4.
inline constexpr ReceivePolicy kInventory{
    Completion::InventoryTrain, 100,      30000, {1000, 2, 5000, false}, {1500, 2, 5000, false}, 0,
    Gather::RxBuffer,           kCapacity};
// Reader-side buffer reads: a train of frames ending in one with Status 1.
inline constexpr ReceivePolicy kBuffer{
    Completion::BufferTrain, 100,      30000, {1000, 0, 5000, false}, {1500, 0, 5000, false}, 0,
    Gather::RxBuffer,        kCapacity};
// Inventory into the reader's buffer: one frame, no limit for the first byte.
inline constexpr ReceivePolicy kBufferInventory{
    Completion::SingleFrame, 100,      20000, {0, 1, 1000, false}, {0, 1, 1000, false}, 0,
    Gather::Destination,     kCapacity};
// Tag-buffer information: frames walked until one with Status 0.
inline constexpr ReceivePolicy kTagBufferInfo{
    Completion::StatusZeroWalk, 100,      30000, {2000, 0, 6000, false}, {2000, 0, 6000, false}, 0,
    Gather::Destination,        kCapacity};
// Calibration runs: one frame that may take many seconds; serial reads one byte at a time.
inline constexpr ReceivePolicy kLongRun{
    Completion::SingleFrame, 1,        30000, {10000, 0, 12000, true}, {1000, 1, 1000, false}, 10,
    Gather::Destination,     kCapacity};
// AT mode: an answer picked out of other traffic, serial links only.
inline constexpr ReceivePolicy kAt{
    Completion::AtAnswer, 100,        0, {7000, 0, 10000, false}, {7000, 0, 10000, false}, 0,
    Gather::WorkArea,     kAtWorkArea};

}  // namespace receive
}  // namespace velmora::link
