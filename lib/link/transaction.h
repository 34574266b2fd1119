// The command transaction that every command function runs: build the request in
// TxBuffer, send it, receive the answer into RxBuffer, check CRC, command echo and
// Status, then unpack. A command states how it differs in a `Command` description; the
// request fields are written with a `Request`; the unpack is a small function of the
// `Reply`.
//
//   static constexpr Command kGetGpio{.code = 0x47};
//   return Transact(kGetGpio, address, context, Request{},
//                   [&](const Reply& reply) { *state = reply.Data(0); });
//
// The context (exchange_context.h) says which exchange state and which link the
// transaction uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "link/exchange_context.h"
#include "link/exchange_state.h"
#include "link/receive_policy.h"
#include "link/result_codes.h"

namespace velmora::link {

// How the scan-time time-out flag is handled around the exchange.
enum class ScanTime : std::uint8_t {
    Lowered,       // lowered before sending and again after the receive
    LoweredAfter,  // lowered after the receive only
    Raised,        // raised for the receive, lowered as soon as it returns
    Untouched,     // left as it is
};

// Which checks the reply must pass before it is unpacked.
enum class Checks : std::uint8_t {
    Full,     // CRC, then reCmd
    CrcOnly,  // CRC only; reCmd is not compared
    None,     // multi-frame answers: the unpack walks the frames and checks each (CheckFrame)
};

// What the reply's Status means for the unpack.
enum class StatusRule : std::uint8_t {
    Success,   // a non-zero Status is returned at once; outputs only on Status 0
    TagError,  // as Success, and Status 0xFC writes Data[0] to the error code (0xFFFFFFFF on 0)
    Any,       // the reply is unpacked whatever its Status, which is then returned
};

// When the reply's Adr is written back to the caller's address byte.
enum class AddressBack : std::uint8_t {
    Never,
    AfterChecks,  // once CRC and reCmd passed, whatever the Status
    OnSuccess,    // on Status 0 only
};

struct Command {
    std::uint8_t code;
    const ReceivePolicy* receive = &receive::kFrame;
    ScanTime scanTime = ScanTime::Lowered;
    std::uint16_t clearBytes = 5000;  // leading bytes of RxBuffer cleared before sending
    Checks checks = Checks::Full;
    StatusRule status = StatusRule::Success;
    AddressBack addressBack = AddressBack::OnSuccess;
    std::int16_t alternateReCmd = -1;  // a second reCmd that is accepted; -1: none
    std::int32_t atReceiveMode = 0;    // set for the AT receive after sending; 0: unchanged
};

// The Data of a request, written into TxBuffer from byte 3 when the transaction runs. A
// field that would make the request longer than a frame can be, or a null pointer where
// bytes must be read, makes the request refused: the transaction then returns 0xFF and
// sends nothing.
class Request {
  public:
    Request& Byte(std::uint8_t value) noexcept;
    Request& Bytes(const std::uint8_t* bytes, std::size_t count) noexcept;
    Request& U16Le(std::uint16_t value) noexcept;
    Request& U32Le(std::uint32_t value) noexcept;
    // Bytes that the frame log must not show (passwords, data written to the password bank).
    Request& Secret(const std::uint8_t* bytes, std::size_t count) noexcept;
    // The mask block: bank, the two address bytes as they lie at `address`, the bit length,
    // then the mask bytes (bit length / 8 rounded up). The mask pointer is read only when
    // there are mask bytes.
    Request& Mask(std::uint8_t bank, const std::uint8_t* address, std::uint8_t bits,
                  const std::uint8_t* mask) noexcept;
    Request& Refuse() noexcept;

    bool refused() const noexcept { return refused_; }
    std::size_t dataLength() const noexcept { return length_; }
    const std::uint8_t* data() const noexcept { return data_; }
    // Where the secret bytes lie in TxBuffer once the request is written there.
    const ByteRange* secrets() const noexcept { return secrets_; }
    std::size_t secretCount() const noexcept { return secretCount_; }

  private:
    bool Reserve(std::size_t count) noexcept;

    std::uint8_t data_[kMaxRequestData];
    std::size_t length_ = 0;
    ByteRange secrets_[kMaxSecretRanges];
    std::size_t secretCount_ = 0;
    bool refused_ = false;
};

// The answer as it lies in RxBuffer. Data reads past the frame see the frame's CRC and
// the cleared bytes behind it, never beyond RxBuffer.
class Reply {
  public:
    Reply(const std::uint8_t* bytes, std::int32_t count) noexcept : bytes_(bytes), count_(count) {}

    std::uint8_t Len() const noexcept { return bytes_[0]; }
    std::uint8_t Adr() const noexcept { return bytes_[1]; }
    std::uint8_t ReCmd() const noexcept { return bytes_[2]; }
    std::uint8_t Status() const noexcept { return bytes_[3]; }
    std::uint8_t Data(std::size_t i) const noexcept { return At(4 + i); }
    std::uint16_t DataU16Le(std::size_t i) const noexcept {
        return static_cast<std::uint16_t>(Data(i) | (Data(i + 1) << 8));
    }
    std::uint16_t DataU16Be(std::size_t i) const noexcept {
        return static_cast<std::uint16_t>((Data(i) << 8) | Data(i + 1));
    }
    std::uint32_t DataU32Le(std::size_t i) const noexcept {
        return static_cast<std::uint32_t>(Data(i)) |
               (static_cast<std::uint32_t>(Data(i + 1)) << 8) |
               (static_cast<std::uint32_t>(Data(i + 2)) << 16) |
               (static_cast<std::uint32_t>(Data(i + 3)) << 24);
    }
    // Copies `count` Data bytes from Data[first]; bytes past RxBuffer are never read.
    void CopyData(std::size_t first, std::size_t count, std::uint8_t* out) const noexcept;
    const std::uint8_t* bytes() const noexcept { return bytes_; }
    std::int32_t count() const noexcept { return count_; }

  private:
    std::uint8_t At(std::size_t i) const noexcept { return i < kRxBufferSize ? bytes_[i] : 0; }

    const std::uint8_t* bytes_;
    std::int32_t count_;
};

// Steps 1 to 5: writes the frame into the context's TxBuffer (Len, Adr, Cmd, the request's
// Data, CRC), prepares the exchange state, sends and receives. Returns the receive's result.
int ExchangeFrame(const Command& command, const Request& request, std::uint8_t address,
                  const ExchangeContext& context) noexcept;

// Sends the single bare byte `byte` (no frame) and receives as `command` says.
int ExchangeBareByte(const Command& command, std::uint8_t byte,
                     const ExchangeContext& context) noexcept;

// The checks after a successful receive: 0, 0x31 or 0xEE.
int CheckReply(const Command& command, const Reply& reply) noexcept;

// The checks of one frame of a multi-frame answer, `size` bytes that all arrived: 0, 0x31
// when its CRC fails, 0xEE when its reCmd is not `code`.
int CheckFrame(const std::uint8_t* frame, std::size_t size, std::uint8_t code) noexcept;

// Steps 6 to 9 on the reply in RxBuffer: checks, address write-back, Status rule, unpack.
// `unpack` is called with the Reply; when it returns an int, that is the result.
template <typename Unpack>
int FinishTransaction(const Command& command, std::uint8_t* address, const ExchangeContext& context,
                      Unpack&& unpack, std::uint32_t* error_code = nullptr) {
    const ExchangeState& exchange = *context.exchange;
    const Reply reply(exchange.rx, exchange.rxLength);
    constexpr bool kUnpackDecides = std::is_same_v<std::invoke_result_t<Unpack, const Reply&>, int>;
    if (const int checked = CheckReply(command, reply); checked != kOk) return checked;
    if (command.addressBack == AddressBack::AfterChecks) *address = reply.Adr();
    const std::uint8_t status = reply.Status();
    if (command.status != StatusRule::Any && command.checks != Checks::None && status != 0) {
        if (command.status == StatusRule::TagError && status == kTagErrorStatus &&
            error_code != nullptr) {
            *error_code = reply.Data(0);
        }
        return status;
    }
    if (command.addressBack == AddressBack::OnSuccess && status == 0) *address = reply.Adr();
    if (command.status == StatusRule::TagError && error_code != nullptr) *error_code = 0xFFFFFFFFu;
    if constexpr (kUnpackDecides) {
        return unpack(reply);
    } else {
        unpack(reply);
        return command.checks == Checks::None ? kOk : status;
    }
}

// The whole transaction. `address` and the request must not be null or refused; the
// entry points check their pointers before they build the request.
template <typename Unpack>
int Transact(const Command& command, std::uint8_t* address, const ExchangeContext& context,
             const Request& request, Unpack&& unpack, std::uint32_t* error_code = nullptr) {
    if (address == nullptr || request.refused()) return kParameterError;
    if (const int received = ExchangeFrame(command, request, *address, context); received != kOk)
        return received;
    return FinishTransaction(command, address, context, unpack, error_code);
}

// A transaction whose reply carries nothing for the caller.
inline int Transact(const Command& command, std::uint8_t* address, const ExchangeContext& context,
                    const Request& request, std::uint32_t* error_code = nullptr) {
    return Transact(
        command, address, context, request, [](const Reply&) {}, error_code);
}

}  // namespace velmora::link
