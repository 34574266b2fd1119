// An exchange state: the request buffer, the receive buffer, the received-length counter,
// the reader's scan time and the flag that makes receives use it, the AT receive selector,
// and a scratch area for one chunk. The C interface has one, process-wide, that all its
// callers share one exchange at a time; every reader of the reader API has its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/frame/frame.h"

namespace velmora::link {

inline constexpr std::size_t kRxBufferSize = 6000;
inline constexpr std::size_t kTxBufferSize = kMaxFrameBytes;
inline constexpr std::size_t kMaxChunkBytes = 30000;
inline constexpr std::size_t kMaxSecretRanges = 4;

// Bytes of the request in TxBuffer that the frame log must not show (passwords).
struct ByteRange {
    std::uint16_t begin;
    std::uint16_t length;
};

// How long the last receive was to wait and how long it waited, for the words of a failure.
struct ReceiveWait {
    std::uint32_t noDataMs = 0;   // the limit for the first byte; 0: none
    std::uint32_t overallMs = 0;  // the limit for the whole answer
    std::uint32_t elapsedMs = 0;  // from the start of the receive to its last pass
};

struct ExchangeState {
    std::uint8_t tx[kTxBufferSize];
    std::uint8_t rx[kRxBufferSize];
    std::int32_t rxLength;
    std::uint8_t scanTime;      // units of 100 ms
    std::int32_t scanTimeFlag;  // non-zero: receive limits are based on scanTime
    std::int32_t atReceiveMode;
    ByteRange txSecrets[kMaxSecretRanges];
    std::size_t txSecretCount;
    std::uint8_t chunk[kMaxChunkBytes];  // one chunk as it came off the link
    ReceiveWait lastWait;
};

// The C interface's exchange state (the process-wide one). Commands never reach it through
// this: they use the state of the context they are given.
ExchangeState& Exchange() noexcept;

// A fresh TCP receive: RxBuffer cleared and the received-length counter at 0. A TCP send
// starts one (SendFrame, by the transport's flag), and so does an active-mode TCP read,
// which gathers without a send.
void StartFreshTcpReceive(ExchangeState& exchange) noexcept;

// Base time B of the receive limits: 1000 ms, or the scan time while the flag is raised.
std::uint32_t ReceiveBaseMs(const ExchangeState& exchange) noexcept;

}  // namespace velmora::link
