#include "link/active_receive.h"

#include <algorithm>
#include <cstring>

#include "link/exchange_state.h"
#include "link/frame_log.h"
#include "link/link_table.h"
#include "link/platform.h"
#include "link/result_codes.h"
#include "link/tcp_link.h"

namespace velmora::link {
namespace {

constexpr std::size_t kSerialActiveMax = 1000;
constexpr std::size_t kSerialClearBytes = 5000;
constexpr std::size_t kTcpActiveMax = 8000;
constexpr int kLastActiveTcpPort = 19999;

// Serial: the bytes already queued, at most 1000, without waiting. What lies beyond stays
// queued for the next call.
int ReadQueuedSerial(std::uint8_t* buffer, std::int32_t* count, const ExchangeContext& context) {
    const os::NativeHandle device = DeviceOf(context.link.handle);
    if (device == os::kInvalidHandle) return kInvalidHandle;
    ExchangeState& exchange = *context.exchange;
    std::memset(exchange.rx, 0, kSerialClearBytes);
    const long read = os::Current().SerialReadQueued(device, exchange.rx, kSerialActiveMax);
    const std::size_t n = read > 0 ? static_cast<std::size_t>(read) : 0;
    std::memcpy(buffer, exchange.rx, n);
    *count = static_cast<std::int32_t>(n);
    if (n == 0) return kNoActiveData;
    WriteFrameLog(context, FrameDirection::Received, exchange.rx, static_cast<int>(n));
    return kOk;
}

// TCP: one wait of up to a second and one receive of up to 8000 bytes. The caller gets all
// of them; RxBuffer and the received-length counter keep the first 6000.
int ReadOnceTcp(std::uint8_t* buffer, std::int32_t* count, const ExchangeContext& context) {
    ExchangeState& exchange = *context.exchange;
    StartFreshTcpReceive(exchange);
    static std::uint8_t received[kTcpActiveMax];
    const long read = ReadTcpOnce(context.link.handle, received, sizeof received, kTcpWaitMs);
    if (read == kTcpNotReadable) return kCommError;
    if (read <= 0) return kNoActiveData;
    const auto n = static_cast<std::size_t>(read);
    const std::size_t kept = std::min(n, kRxBufferSize);
    std::memcpy(exchange.rx, received, kept);
    WriteFrameLog(context, FrameDirection::Received, received, static_cast<int>(n));
    exchange.rxLength = static_cast<std::int32_t>(kept);
    std::memcpy(buffer, received, n);
    *count = static_cast<std::int32_t>(n);
    return kOk;
}

}  // namespace

bool ActiveReceivable(int handle) noexcept {
    const LinkKind kind = KindOf(handle);
    return kind == LinkKind::Serial || (kind == LinkKind::Tcp && handle <= kLastActiveTcpPort);
}

int ReceiveActive(std::uint8_t* buffer, std::int32_t* count,
                  const ExchangeContext& context) noexcept {
    return context.link.kind == LinkKind::Tcp ? ReadOnceTcp(buffer, count, context)
                                              : ReadQueuedSerial(buffer, count, context);
}

}  // namespace velmora::link
