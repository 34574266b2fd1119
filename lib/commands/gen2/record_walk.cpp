#include "gen2/record_walk.h"

#include <algorithm>
#include <cstring>

#include "link/exchange_state.h"
#include "link/result_codes.h"

namespace velmora::gen2 {
namespace {

constexpr std::size_t kRecordOffset = 4;
constexpr std::size_t kRecordLengthByte = 11;
constexpr std::size_t kRecordFixedBytes = 12;
constexpr std::size_t kClosingFrameBytes = 6;

std::uint8_t g_answerCopy[link::kRxBufferSize];
std::uint8_t g_records[link::kRxBufferSize];

}  // namespace

int WalkRecords(const link::Reply& reply, std::uint8_t code, std::uint8_t* buffer,
                std::int32_t* count) noexcept {
    std::memset(g_answerCopy, 0, sizeof g_answerCopy);
    std::memset(g_records, 0, sizeof g_records);
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(reply.count(), 0)), link::kRxBufferSize);
    if (n < kClosingFrameBytes) return link::kCommError;
    std::memcpy(g_answerCopy, reply.bytes(), n);

    // Every record lies inside its own frame, so together they never pass the n bytes. A
    // frame that did not arrive whole cannot be checked, so nothing of it is used.
    int result = link::kOk;
    std::size_t total = 0;
    std::size_t front = 0;
    while (n - front > kClosingFrameBytes) {
        const std::uint8_t* frame = g_answerCopy + front;
        const std::size_t frame_bytes = static_cast<std::size_t>(frame[0]) + 1;
        if (frame_bytes > n - front) break;
        result = link::CheckFrame(frame, frame_bytes, code);
        if (result != link::kOk) break;
        if (kRecordOffset + kRecordLengthByte >= frame_bytes) break;
        const std::size_t record_bytes =
            kRecordFixedBytes + frame[kRecordOffset + kRecordLengthByte];
        if (kRecordOffset + record_bytes > frame_bytes) break;
        std::memcpy(g_records + total, frame + kRecordOffset, record_bytes);
        total += record_bytes;
        front += frame_bytes;
    }
    std::memcpy(buffer, g_records, total);
    *count = static_cast<std::int32_t>(total);
    return result;
}

}  // namespace velmora::gen2
