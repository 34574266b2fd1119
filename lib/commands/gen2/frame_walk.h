// The walk over a multi-frame answer (inventories, reads of the reader's buffer). The
// frames lie back to back; each is Len, Adr, reCmd, Status, then fields of its own and
// tag data up to the CRC. The walk goes from the front while the frames are data frames:
// it adds each one's tag count and joins its tag data; it ends at the first frame that is
// not a data frame. This is the one statement of the walk rule; the commands that use it
// point here.
//
// Every frame that lies whole in what arrived is checked before anything of it is used:
// its CRC, then its reCmd against the command code. The first frame that fails ends the
// walk with 0x31 (CRC) or 0xEE (reCmd); the tag data and counts of the frames before it
// are kept, so a corrupted frame is never taken for tags.
//
// It never reads past the bytes that arrived (nor past RxBuffer) and never writes more
// tag data than those bytes held. A data frame too short to hold its fields (Len below
// tagDataStart + 1), or one whose Len runs past the bytes that arrived, ends the walk as
// a frame that is not a data frame does: nothing of it is used and its Status is the
// result. When fewer than four bytes are left at the front, so that there is no Status
// to report, the result is 0x30.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::gen2 {

struct FrameLayout {
    std::size_t countByte;     // frame byte holding the number of tags the frame announces
    std::size_t tagDataStart;  // first tag-data byte; the tag data runs up to the CRC
    bool (*isDataFrame)(std::uint8_t status);
};

struct WalkResult {
    int result;                   // Status of the frame the walk ended at, or 0x31 / 0xEE / 0x30
    std::uint32_t tagDataLength;  // bytes written to the tag data
    std::uint32_t tagCount;       // sum of the data frames' counts
    const std::uint8_t* lastDataFrame;  // the last data frame walked, null when none
};

// Walks `count` bytes at `bytes`, the answer to command `code`, joining tag data into
// `tag_data`, which must hold `count` bytes.
WalkResult WalkFrames(const FrameLayout& layout, std::uint8_t code, const std::uint8_t* bytes,
                      std::int32_t count, std::uint8_t* tag_data) noexcept;

}  // namespace velmora::gen2
