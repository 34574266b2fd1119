// The receive operations differ in four things only: when the answer is complete, the
// time limits, the chunk sizes, and where the bytes gather. A ReceivePolicy states those;
// the one receive loop (receive_engine.h) carries them out. The policies below are the one
// place where every time limit of a receive is written.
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
    std::uint32_t noDataMs = 0;        // give up when nothing came by then; 0: no such limit
    std::uint32_t baseMultiplier = 0;  // overall limit = baseMultiplier * B + overallMs
    std::uint32_t overallMs = 0;
    bool overallReached = false;  // the overall limit ends the receive when reached, not passed

    std::uint32_t OverallMs(std::uint32_t base_ms) const noexcept {
        return baseMultiplier * base_ms + overallMs;
    }
};

struct ReceivePolicy {
    Completion completion;
    std::size_t serialChunk;     // bytes per serial and USB read
    std::size_t tcpChunk;        // bytes per TCP read; 0: serial links only
    ReceiveLimits serialLimits;  // serial and USB
    ReceiveLimits tcpLimits;
    std::uint32_t serialPauseMs = 0;  // pause after every serial pass that did not complete
    Gather gather;
    std::size_t capacity;  // bytes the gathering area holds; more gives up with 0x30
};

namespace receive {

inline constexpr std::size_t kCapacity = 6000;
inline constexpr std::size_t kAtWorkArea = 8400;

// Most commands: one frame.
inline constexpr ReceivePolicy kFrame{
    .completion = Completion::SingleFrame,
    .serialChunk = 100,
    .tcpChunk = 20000,
    .serialLimits = {.noDataMs = 1000, .baseMultiplier = 1, .overallMs = 1000},
    .tcpLimits = {.noDataMs = 1000, .baseMultiplier = 1, .overallMs = 1000},
    .gather = Gather::Destination,
    .capacity = kCapacity};
// Inventories: a train of frames ending in one whose Status is neither 3 nor 4.
inline constexpr ReceivePolicy kInventory{
    .completion = Completion::InventoryTrain,
    .serialChunk = 100,
    .tcpChunk = 30000,
    .serialLimits = {.noDataMs = 1000, .baseMultiplier = 2, .overallMs = 5000},
    .tcpLimits = {.noDataMs = 1500, .baseMultiplier = 2, .overallMs = 5000},
    .gather = Gather::RxBuffer,
    .capacity = kCapacity};
// Reader-side buffer reads: a train of frames ending in one with Status 1.
inline constexpr ReceivePolicy kBuffer{
    .completion = Completion::BufferTrain,
    .serialChunk = 100,
    .tcpChunk = 30000,
    .serialLimits = {.noDataMs = 1000, .baseMultiplier = 0, .overallMs = 5000},
    .tcpLimits = {.noDataMs = 1500, .baseMultiplier = 0, .overallMs = 5000},
    .gather = Gather::RxBuffer,
    .capacity = kCapacity};
// Inventory into the reader's buffer: one frame, no limit for the first byte.
inline constexpr ReceivePolicy kBufferInventory{
    .completion = Completion::SingleFrame,
    .serialChunk = 100,
    .tcpChunk = 20000,
    .serialLimits = {.noDataMs = 0, .baseMultiplier = 1, .overallMs = 1000},
    .tcpLimits = {.noDataMs = 0, .baseMultiplier = 1, .overallMs = 1000},
    .gather = Gather::Destination,
    .capacity = kCapacity};
// Tag-buffer information: frames walked until one with Status 0.
inline constexpr ReceivePolicy kTagBufferInfo{
    .completion = Completion::StatusZeroWalk,
    .serialChunk = 100,
    .tcpChunk = 30000,
    .serialLimits = {.noDataMs = 2000, .baseMultiplier = 0, .overallMs = 6000},
    .tcpLimits = {.noDataMs = 2000, .baseMultiplier = 0, .overallMs = 6000},
    .gather = Gather::Destination,
    .capacity = kCapacity};
// Calibration runs: one frame that may take many seconds; serial reads one byte at a time.
inline constexpr ReceivePolicy kLongRun{
    .completion = Completion::SingleFrame,
    .serialChunk = 1,
    .tcpChunk = 30000,
    .serialLimits = {.noDataMs = 10000,
                     .baseMultiplier = 0,
                     .overallMs = 12000,
                     .overallReached = true},
    .tcpLimits = {.noDataMs = 1000, .baseMultiplier = 1, .overallMs = 1000},
    .serialPauseMs = 10,
    .gather = Gather::Destination,
    .capacity = kCapacity};
// AT mode: an answer picked out of other traffic, serial links only.
inline constexpr ReceivePolicy kAt{
    .completion = Completion::AtAnswer,
    .serialChunk = 100,
    .tcpChunk = 0,
    .serialLimits = {.noDataMs = 7000, .baseMultiplier = 0, .overallMs = 10000},
    .tcpLimits = {.noDataMs = 7000, .baseMultiplier = 0, .overallMs = 10000},
    .gather = Gather::WorkArea,
    .capacity = kAtWorkArea};

}  // namespace receive
}  // namespace velmora::link
