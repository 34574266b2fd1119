#include "gen2/frame_walk.h"

#include <algorithm>
#include <cstring>

#include "codecs/frame/frame.h"
#include "link/exchange_state.h"
#include "link/result_codes.h"
#include "link/transaction.h"

namespace velmora::gen2 {

WalkResult WalkFrames(const FrameLayout& layout, std::uint8_t code, const std::uint8_t* bytes,
                      std::int32_t count, std::uint8_t* tag_data) noexcept {
    const std::size_t total = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<std::int32_t>(count, 0)), link::kRxBufferSize);
    WalkResult walk{link::kCommError, 0, 0, nullptr};
    std::size_t offset = 0;
    while (offset < total) {
        const std::uint8_t* frame = bytes + offset;
        const std::size_t rest = total - offset;
        if (rest <= link::frame::kStatus) {
            walk.result = link::kCommError;
            break;
        }
        const std::size_t size = static_cast<std::size_t>(frame[link::frame::kLen]) + 1;
        if (size <= rest) {
            if (const int checked = link::CheckFrame(frame, size, code); checked != link::kOk) {
                walk.result = checked;
                break;
            }
        }
        walk.result = frame[link::frame::kStatus];
        // Tag data runs from tagDataStart up to the two CRC bytes at the frame's end.
        if (!layout.isDataFrame(frame[link::frame::kStatus]) || size > rest ||
            size < layout.tagDataStart + 2) {
            break;
        }
        const std::size_t tag_bytes = size - 2 - layout.tagDataStart;
        std::memcpy(tag_data + walk.tagDataLength, frame + layout.tagDataStart, tag_bytes);
        walk.tagDataLength += static_cast<std::uint32_t>(tag_bytes);
        walk.tagCount += frame[layout.countByte];
        walk.lastDataFrame = frame;
        offset += size;
    }
    return walk;
}

}  // namespace velmora::gen2
