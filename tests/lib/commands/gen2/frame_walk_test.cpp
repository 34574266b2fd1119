// The frame walk on its own, fed bytes that no receive would hand it: Len bytes that run
// past what arrived, counts past the 6000-byte work area.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gen2/inventory_walk.h"
#include "tests/lib/commands/gen2/samples.h"

namespace velmora::testing::gen2 {
namespace {

using velmora::gen2::kBufferFrames;
using velmora::gen2::kInventoryFrames;
using velmora::gen2::WalkFrames;

constexpr unsigned char kFill = 0xEE;

struct Walked {
    velmora::gen2::WalkResult walk;
    Bytes tagData;
    bool restUntouched;
};

Walked Walk(const velmora::gen2::FrameLayout& layout, const Bytes& bytes, std::int32_t count) {
    std::vector<std::uint8_t> out(7000, kFill);
    // The samples answer Cmd 0x01 (inventory frames) and 0x72 (buffer frames).
    const std::uint8_t code = &layout == &kInventoryFrames ? 0x01 : 0x72;
    const auto walk = WalkFrames(layout, code, bytes.data(), count, out.data());
    Walked walked{walk, Bytes(out.begin(), out.begin() + walk.tagDataLength), true};
    for (std::size_t i = walk.tagDataLength; i < out.size(); ++i)
        walked.restUntouched = walked.restUntouched && out[i] == kFill;
    return walked;
}

// The frame behind the first claims 200 bytes, but only what arrived may be looked at:
// the walk ends at it with its Status and uses nothing of it.
TEST(FrameWalk, LenRunningPastWhatArrived) {
    const Bytes first = InventoryFrame(0x01, 3, 0x81, 2, Counting(0x30, 5));
    Bytes bytes = Join({first, RawFrame(200, 3, 0x60)});
    const auto arrived = static_cast<std::int32_t>(first.size() + 20);
    const Walked walked = Walk(kInventoryFrames, bytes, arrived);
    EXPECT_EQ(walked.walk.result, 3);
    EXPECT_EQ(walked.walk.tagCount, 2u);
    EXPECT_EQ(walked.tagData, Counting(0x30, 5));
    EXPECT_TRUE(walked.restUntouched);
    EXPECT_EQ(walked.walk.lastDataFrame, bytes.data());

    const Walked buffer = Walk(kBufferFrames, Join({RawFrame(250, 1, 0x10)}), 100);
    EXPECT_EQ(buffer.walk.result, 1);
    EXPECT_EQ(buffer.walk.tagDataLength, 0u);
    EXPECT_EQ(buffer.walk.tagCount, 0u);
    EXPECT_TRUE(buffer.restUntouched);
}

// Fewer than four bytes left: there is no Status to report.
TEST(FrameWalk, NoStatusByteLeft) {
    const Bytes frame = BufferFrame(3, 1, Counting(0x30, 4));
    for (std::int32_t extra : {1, 2, 3}) {
        const Bytes bytes = Join({frame, {0x09, 0x00, 0x72}});
        const Walked walked =
            Walk(kBufferFrames, bytes, static_cast<std::int32_t>(frame.size()) + extra);
        EXPECT_EQ(walked.walk.result, 0x30);
        EXPECT_EQ(walked.tagData, Counting(0x30, 4));
    }
    EXPECT_EQ(Walk(kBufferFrames, frame, 0).walk.result, 0x30);
    EXPECT_EQ(Walk(kBufferFrames, frame, -5).walk.tagDataLength, 0u);
}

// 24 whole frames of 256 bytes are 6144 bytes; only the 23 that lie within the 6000-byte
// work area are walked.
TEST(FrameWalk, NeverPastTheWorkArea) {
    Bytes bytes;
    for (int i = 0; i < 24; ++i)
        bytes = Join({bytes, BufferFrame(3, 1, Counting(std::uint8_t(i), 249))});
    ASSERT_EQ(bytes.size(), 6144u);
    const Walked walked = Walk(kBufferFrames, bytes, 6144);
    EXPECT_EQ(walked.walk.tagCount, 23u);
    EXPECT_EQ(walked.walk.tagDataLength, 23u * 249);
    EXPECT_EQ(walked.walk.result, 3);
    EXPECT_TRUE(walked.restUntouched);
}

}  // namespace
}  // namespace velmora::testing::gen2
