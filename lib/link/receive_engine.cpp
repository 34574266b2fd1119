#include "link/receive_engine.h"

#include <algorithm>
#include <cstring>

#include "link/exchange_context.h"
#include "link/exchange_state.h"
#include "link/frame_log.h"
#include "link/platform.h"
#include "link/result_codes.h"
#include "link/train_status.h"

namespace velmora::link {
namespace {

// A pass that returned at once without bytes (a closed peer, an empty USB queue) is
// followed by a short sleep, so a silent link costs no CPU while its limit runs out.
constexpr std::uint32_t kIdleSleepMs = 10;

bool SingleFrameComplete(const std::uint8_t* bytes, std::size_t count, bool tcp) {
    if (count == 0) return false;
    const std::size_t len = bytes[0];
    return len + 1 == count && (tcp || len > 3);
}

// Frames back to back: complete when the frame that ends exactly at the last gathered byte
// is a final one. A frame too short to carry a Status byte is never final.
template <typename IsFinal>
bool TrainComplete(const std::uint8_t* bytes, std::size_t count, IsFinal is_final) {
    std::size_t offset = 0;
    while (offset < count) {
        const std::size_t need = static_cast<std::size_t>(bytes[offset]) + 1;
        const std::size_t rest = count - offset;
        if (rest < need) return false;
        if (need == rest && need > 3 && is_final(bytes[offset + 3])) return true;
        offset += need;
    }
    return false;
}

// Walks frame by frame; complete as soon as the Status byte of the frame at the front has
// arrived and is 0. The first frame's Status counts only while nothing beyond that frame
// has arrived; a frame need not be complete.
bool StatusZeroWalkComplete(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return false;
    std::size_t offset = 0;
    long rest = static_cast<long>(count);
    for (;;) {
        const long need = static_cast<long>(bytes[offset]) + 1;
        rest -= need;
        if (rest > 0) offset += static_cast<std::size_t>(need);
        if (offset + 3 < count && bytes[offset + 3] == train::kTagInfoClosing) return true;
        if (rest <= 0) return false;
    }
}

bool AtAnswerFound(const std::uint8_t* bytes, std::size_t count, std::int32_t mode,
                   std::size_t* begin, std::size_t* length) {
    if (mode == 1) {
        // A Len 5 frame that ends exactly at the end of what arrived.
        if (count >= 6 && bytes[count - 6] == 0x05) {
            *begin = count - 6;
            *length = 6;
            return true;
        }
        return false;
    }
    if (mode == 2) {
        // A frame with Status 0 that ends exactly at the end of what arrived.
        for (std::size_t i = 3; i < count; ++i) {
            if (bytes[i] == 0 &&
                static_cast<long>(count - i) == static_cast<long>(bytes[i - 3]) - 2) {
                *begin = i - 3;
                *length = static_cast<std::size_t>(bytes[i - 3]) + 1;
                return true;
            }
        }
    }
    return false;
}

// How long the next chunk attempt may wait: until the earliest limit that can end the
// receive, so that a limit is honoured to the millisecond.
std::uint32_t WaitBudget(const ReceiveLimits& limits, std::uint32_t overall_ms,
                         std::uint32_t elapsed, bool nothing_yet) {
    std::uint32_t deadline = limits.overallReached ? overall_ms : overall_ms + 1;
    if (nothing_yet && limits.noDataMs != 0) deadline = std::min(deadline, limits.noDataMs + 1);
    return deadline > elapsed ? deadline - elapsed : 0;
}

}  // namespace

bool AnswerComplete(Completion completion, const std::uint8_t* bytes, std::size_t count, bool tcp,
                    std::int32_t at_mode, std::size_t* answer_begin,
                    std::size_t* answer_length) noexcept {
    *answer_begin = 0;
    *answer_length = count;
    switch (completion) {
        case Completion::SingleFrame:
            return SingleFrameComplete(bytes, count, tcp);
        case Completion::InventoryTrain:
            return TrainComplete(bytes, count, [](std::uint8_t status) {
                return !train::InventoryMoreFollows(status);
            });
        case Completion::BufferTrain:
            return TrainComplete(bytes, count,
                                 [](std::uint8_t status) { return status == train::kBufferLast; });
        case Completion::StatusZeroWalk:
            return StatusZeroWalkComplete(bytes, count);
        case Completion::AtAnswer:
            return AtAnswerFound(bytes, count, at_mode, answer_begin, answer_length);
    }
    return false;
}

int Receive(const ReceivePolicy& policy, std::uint8_t* buffer, std::int32_t* count,
            const ExchangeContext& context) {
    if (buffer == nullptr || count == nullptr) return kParameterError;
    *count = 0;
    const LinkTarget& link = context.link;
    const LinkKind kind = link.kind;
    const bool tcp = kind == LinkKind::Tcp;
    const bool serial_only = policy.tcpChunk == 0;
    const Transport* transport = link.transport;
    if (transport == nullptr || (serial_only && kind != LinkKind::Serial) ||
        !transport->receivable(link)) {
        return kInvalidHandle;
    }

    ExchangeState& exchange = *context.exchange;
    std::uint8_t* area = buffer;
    if (policy.gather == Gather::WorkArea) {
        area = context.atWorkArea;
    } else if (tcp || policy.gather == Gather::RxBuffer) {
        area = exchange.rx;
    }
    const bool reports_progress = policy.gather != Gather::WorkArea;
    const ReceiveLimits& limits = tcp ? policy.tcpLimits : policy.serialLimits;
    const std::uint32_t overall_ms = limits.OverallMs(ReceiveBaseMs(exchange));
    const std::size_t chunk_max = tcp                          ? policy.tcpChunk
                                  : transport->chunkBytes != 0 ? transport->chunkBytes
                                                               : policy.serialChunk;
    const std::uint32_t pause_ms = kind == LinkKind::Serial ? policy.serialPauseMs : 0;

    if (tcp) exchange.rxLength = 0;
    std::size_t gathered = 0;
    os::Platform& platform = os::Current();
    const std::uint32_t start = platform.TickMs();
    exchange.lastWait = ReceiveWait{.noDataMs = limits.noDataMs, .overallMs = overall_ms};

    for (;;) {
        const std::uint32_t pass_start = platform.TickMs();
        const std::uint32_t budget =
            WaitBudget(limits, overall_ms, pass_start - start, gathered == 0);
        const long read = transport->readChunk(link, exchange.chunk, chunk_max, budget);
        exchange.lastWait.elapsedMs = platform.TickMs() - start;
        if (read > 0) {
            const auto n = static_cast<std::size_t>(read);
            WriteFrameLog(context, FrameDirection::Received, exchange.chunk, static_cast<int>(n));
            const std::size_t take = std::min(n, policy.capacity - gathered);
            std::memcpy(area + gathered, exchange.chunk, take);
            gathered += take;
            if (reports_progress) *count = static_cast<std::int32_t>(gathered);
            if (tcp) exchange.rxLength = static_cast<std::int32_t>(gathered);
            if (take < n) return kCommError;  // more than the gathering area holds
        }

        std::size_t begin = 0;
        std::size_t length = 0;
        if (AnswerComplete(policy.completion, area, gathered, tcp, exchange.atReceiveMode, &begin,
                           &length)) {
            if (area != buffer) std::memmove(buffer, area + begin, length);
            *count = static_cast<std::int32_t>(length);
            return kOk;
        }

        if (read <= 0 && transport->gone != nullptr && transport->gone(link)) return kCommError;
        if (pause_ms != 0) platform.SleepMs(pause_ms);
        const std::uint32_t elapsed = platform.TickMs() - start;
        exchange.lastWait.elapsedMs = elapsed;
        if (limits.noDataMs != 0 && gathered == 0 && elapsed > limits.noDataMs) return kCommError;
        if (limits.overallReached ? elapsed >= overall_ms : elapsed > overall_ms) return kCommError;
        if (read <= 0 && pause_ms == 0 && platform.TickMs() - pass_start < 2) {
            platform.SleepMs(
                std::min(kIdleSleepMs, WaitBudget(limits, overall_ms, elapsed, gathered == 0)));
        }
    }
}

}  // namespace velmora::link
