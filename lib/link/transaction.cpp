#include "link/transaction.h"

#include <algorithm>
#include <cstring>

#include "codecs/frame/crc.h"
#include "codecs/frame/frame.h"
#include "link/receive_engine.h"
#include "link/send.h"

namespace velmora::link {
namespace {

constexpr std::size_t kDataStart = 3;

void PrepareAndSend(const Command& command, const std::uint8_t* bytes, std::uint32_t count,
                    const ExchangeContext& context) {
    ExchangeState& exchange = *context.exchange;
    if (command.scanTime == ScanTime::Lowered) exchange.scanTimeFlag = 0;
    if (command.scanTime == ScanTime::Raised) exchange.scanTimeFlag = 1;
    std::memset(exchange.rx, 0, std::min<std::size_t>(command.clearBytes, kRxBufferSize));
    // The send's result is not examined: a send that failed shows up as the receive's
    // time-out.
    (void)SendFrame(context, bytes, count);
    if (command.atReceiveMode != 0) exchange.atReceiveMode = command.atReceiveMode;
}

int ReceiveAnswer(const Command& command, const ExchangeContext& context) {
    ExchangeState& exchange = *context.exchange;
    const int received = Receive(*command.receive, exchange.rx, &exchange.rxLength, context);
    if (command.scanTime != ScanTime::Untouched) exchange.scanTimeFlag = 0;
    return received;
}

}  // namespace

bool Request::Reserve(std::size_t count) noexcept {
    if (refused_ || count > kMaxRequestData - length_) {
        refused_ = true;
        return false;
    }
    return true;
}

Request& Request::Byte(std::uint8_t value) noexcept {
    if (Reserve(1)) data_[length_++] = value;
    return *this;
}

Request& Request::Bytes(const std::uint8_t* bytes, std::size_t count) noexcept {
    if (count == 0) return *this;
    if (bytes == nullptr) return Refuse();
    if (Reserve(count)) {
        std::memcpy(data_ + length_, bytes, count);
        length_ += count;
    }
    return *this;
}

Request& Request::U16Le(std::uint16_t value) noexcept {
    return Byte(static_cast<std::uint8_t>(value & 0xFF))
        .Byte(static_cast<std::uint8_t>(value >> 8));
}

Request& Request::U32Le(std::uint32_t value) noexcept {
    return U16Le(static_cast<std::uint16_t>(value & 0xFFFF))
        .U16Le(static_cast<std::uint16_t>(value >> 16));
}

Request& Request::Secret(const std::uint8_t* bytes, std::size_t count) noexcept {
    const std::size_t begin = kDataStart + length_;
    Bytes(bytes, count);
    if (!refused_ && count != 0 && secretCount_ < kMaxSecretRanges) {
        secrets_[secretCount_++] = {static_cast<std::uint16_t>(begin),
                                    static_cast<std::uint16_t>(count)};
    }
    return *this;
}

Request& Request::Mask(std::uint8_t bank, const std::uint8_t* address, std::uint8_t bits,
                       const std::uint8_t* mask) noexcept {
    return Byte(bank).Bytes(address, 2).Byte(bits).Bytes(mask, MaskByteCount(bits));
}

Request& Request::Refuse() noexcept {
    refused_ = true;
    return *this;
}

void Reply::CopyData(std::size_t first, std::size_t count, std::uint8_t* out) const noexcept {
    const std::size_t begin = kResponseDataOffset + first;
    const std::size_t available = begin < kRxBufferSize ? kRxBufferSize - begin : 0;
    const std::size_t copied = std::min(count, available);
    if (copied != 0) std::memcpy(out, bytes_ + begin, copied);
    if (copied < count) std::memset(out + copied, 0, count - copied);
}

int ExchangeFrame(const Command& command, const Request& request, std::uint8_t address,
                  const ExchangeContext& context) noexcept {
    ExchangeState& exchange = *context.exchange;
    const std::size_t len = request.dataLength() + 4;
    exchange.tx[frame::kLen] = static_cast<std::uint8_t>(len);
    exchange.tx[frame::kAdr] = address;
    exchange.tx[frame::kCmd] = command.code;
    if (request.dataLength() != 0)
        std::memcpy(exchange.tx + kDataStart, request.data(), request.dataLength());
    std::copy_n(request.secrets(), request.secretCount(), exchange.txSecrets);
    exchange.txSecretCount = request.secretCount();
    AppendCrc(exchange.tx, len - 1);
    PrepareAndSend(command, exchange.tx, static_cast<std::uint32_t>(len + 1), context);
    return ReceiveAnswer(command, context);
}

int ExchangeBareByte(const Command& command, std::uint8_t byte,
                     const ExchangeContext& context) noexcept {
    // Its own byte for each call: readers on other threads send their bare bytes at once.
    const std::uint8_t bare[1] = {byte};
    context.exchange->txSecretCount = 0;
    PrepareAndSend(command, bare, 1, context);
    return ReceiveAnswer(command, context);
}

int CheckReply(const Command& command, const Reply& reply) noexcept {
    if (command.checks == Checks::None) return kOk;
    if (!FrameCrcIntact(reply.bytes(), static_cast<std::size_t>(reply.count()))) return kCrcError;
    if (command.checks == Checks::Full && reply.ReCmd() != command.code &&
        reply.ReCmd() != command.alternateReCmd) {
        return kCmdMismatch;
    }
    return kOk;
}

int CheckFrame(const std::uint8_t* frame, std::size_t size, std::uint8_t code) noexcept {
    if (!FrameCrcIntact(frame, size)) return kCrcError;
    if (size <= frame::kCmd || frame[frame::kCmd] != code) return kCmdMismatch;
    return kOk;
}

}  // namespace velmora::link
