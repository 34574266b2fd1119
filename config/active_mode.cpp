// Data the reader sends or holds outside the one-request, one-answer pattern: the bytes it
// sends unasked in active mode, and the records of its tag buffer.
#include <algorithm>
#include <cstring>

#include <velmora.h>

#include "link/api_lock.h"
#include "link/exchange_state.h"
#include "link/frame_log.h"
#include "link/link_table.h"
#include "link/platform.h"
#include "link/tcp_link.h"
#include "link/transaction.h"

using namespace velmora::link;
namespace os = velmora::os;

namespace {

constexpr std::size_t kSerialActiveMax = 1000;
constexpr std::size_t kSerialClearBytes = 5000;
constexpr std::size_t kTcpActiveMax = 8000;
constexpr int kLastActiveTcpPort = 19999;

// Serial: the bytes already queued, at most 1000, without waiting. What lies beyond stays
// queued for the next call.
int ReadQueuedSerial(unsigned char* buffer, int* count, int handle) {
    const os::NativeHandle device = DeviceOf(handle);
    if (device == os::kInvalidHandle) return kInvalidHandle;
    ExchangeState& exchange = Exchange();
    std::memset(exchange.rx, 0, kSerialClearBytes);
    const long read = os::Current().SerialReadQueued(device, exchange.rx, kSerialActiveMax);
    const std::size_t n = read > 0 ? static_cast<std::size_t>(read) : 0;
    std::memcpy(buffer, exchange.rx, n);
    *count = static_cast<int>(n);
    if (n == 0) return kNoActiveData;
    WriteFrameLog(FrameDirection::Received, exchange.rx, static_cast<int>(n), handle);
    return kOk;
}

// TCP: one wait of up to a second and one receive of up to 8000 bytes. The caller gets all
// of them; RxBuffer and the received-length counter keep the first 6000.
int ReadOnceTcp(unsigned char* buffer, int* count, int handle) {
    ExchangeState& exchange = Exchange();
    exchange.rxLength = 0;
    std::memset(exchange.rx, 0, sizeof exchange.rx);
    static std::uint8_t received[kTcpActiveMax];
    const long read = ReadTcpOnce(handle, received, sizeof received, kTcpWaitMs);
    if (read == kTcpNotReadable) return kCommError;
    if (read <= 0) return kNoActiveData;
    const auto n = static_cast<std::size_t>(read);
    const std::size_t kept = std::min(n, kRxBufferSize);
    std::memcpy(exchange.rx, received, kept);
    WriteFrameLog(FrameDirection::Received, received, static_cast<int>(n), handle);
    exchange.rxLength = static_cast<std::int32_t>(kept);
    std::memcpy(buffer, received, n);
    *count = static_cast<int>(n);
    return kOk;
}

// Tag-buffer records: each data frame of the answer carries one record from its first Data
// byte on: 11 leading bytes, a length L, then L bytes. The records go to the caller back to
// back. A record that does not lie wholly inside its frame, a frame that did not arrive
// whole, or one that fails its checks (the frame walk's rule, gen2/frame_walk.h) ends the
// walk; the records before it are handed over.
constexpr std::size_t kRecordOffset = 4;
constexpr std::size_t kRecordLengthByte = 11;
constexpr std::size_t kRecordFixedBytes = 12;
constexpr std::size_t kClosingFrameBytes = 6;
constexpr std::uint8_t kTagBufferInfoCode = 0x43;

std::uint8_t g_answerCopy[kRxBufferSize];
std::uint8_t g_records[kRxBufferSize];

int CollectRecords(const Reply& reply, unsigned char* buffer, int* count) {
    std::memset(g_answerCopy, 0, sizeof g_answerCopy);
    std::memset(g_records, 0, sizeof g_records);
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(reply.count(), 0)), kRxBufferSize);
    if (n < kClosingFrameBytes) return kCommError;
    std::memcpy(g_answerCopy, reply.bytes(), n);

    // Every record lies inside its own frame, so together they never pass the n bytes. A
    // frame that did not arrive whole cannot be checked, so nothing of it is used.
    int result = kOk;
    std::size_t total = 0;
    std::size_t front = 0;
    while (n - front > kClosingFrameBytes) {
        const std::uint8_t* frame = g_answerCopy + front;
        const std::size_t frameBytes = static_cast<std::size_t>(frame[0]) + 1;
        if (frameBytes > n - front) break;
        result = CheckFrame(frame, frameBytes, kTagBufferInfoCode);
        if (result != kOk) break;
        if (kRecordOffset + kRecordLengthByte >= frameBytes) break;
        const std::size_t recordBytes =
            kRecordFixedBytes + frame[kRecordOffset + kRecordLengthByte];
        if (kRecordOffset + recordBytes > frameBytes) break;
        std::memcpy(g_records + total, frame + kRecordOffset, recordBytes);
        total += recordBytes;
        front += frameBytes;
    }
    std::memcpy(buffer, g_records, total);
    *count = static_cast<int>(total);
    return result;
}

}  // namespace

int ReadActiveModeData(unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    const LinkKind kind = KindOf(handle);
    const bool tcp = kind == LinkKind::Tcp && handle <= kLastActiveTcpPort;
    if (kind != LinkKind::Serial && !tcp) return kNoActiveData;
    if (AnyNull(buffer, count)) return kParameterError;
    return tcp ? ReadOnceTcp(buffer, count, handle) : ReadQueuedSerial(buffer, count, handle);
}

int GetTagBufferInfo(unsigned char* address, unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    if (AnyNull(address, buffer, count)) return kParameterError;
    static constexpr Command kCommand{.code = kTagBufferInfoCode,
                                      .receive = &receive::kTagBufferInfo,
                                      .scanTime = ScanTime::LoweredAfter,
                                      .clearBytes = kRxBufferSize,
                                      .checks = Checks::None,
                                      .addressBack = AddressBack::Never};
    return Transact(kCommand, address, handle, Request{},
                    [&](const Reply& reply) { return CollectRecords(reply, buffer, count); });
}

int ClearTagBuffer(unsigned char* address, int handle) {
    const ApiLock lock;
    if (AnyNull(address)) return kParameterError;
    static constexpr Command kCommand{.code = 0x44, .addressBack = AddressBack::Never};
    return Transact(kCommand, address, handle, Request{});
}
