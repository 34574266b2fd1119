/*
 * Checks how raw request bytes become parsed requests when they arrive split, joined, damaged or
 * late. The tests pass the time in with the bytes they feed and with the calls to Next, so gaps
 * are exact and need no waiting. Deadline tells when a pending candidate will be settled, and Next
 * has to be called again at that time for this to take effect. The last test drives a whole
 * simulated reader over an in-process link instead, whose virtual clock moves with Advance.
 */
#include "sim/frame_parser.h"

#include <gtest/gtest.h>

#include <random>

#include "sim/frame_builder.h"
#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using test_support::SplitFrames;

TEST(FrameParser, AssemblesARequestSplitAtEveryPosition) {
    const Bytes request = BuildRequest(0x00, 0x22, {0x31, 0x80});
    // Len counts the bytes behind it: address, command, data and two CRC bytes. With two data
    // bytes the request is 7 bytes long, so the cuts run from 1 to 6 and neither piece is empty.
    for (std::size_t cut = 1; cut < request.size(); ++cut) {
        FrameParser parser;
        const TimePoint t0{};
        parser.Feed(ByteView(request).first(cut), t0);
        EXPECT_FALSE(parser.Next(t0)) << "cut " << cut;
        parser.Feed(ByteView(request).subspan(cut), t0 + Milliseconds(5));
        auto parsed = parser.Next(t0 + Milliseconds(5));
        ASSERT_TRUE(parsed) << "cut " << cut;
        EXPECT_EQ(parsed->command, 0x22);
        EXPECT_EQ(parsed->data, (Bytes{0x31, 0x80}));
    }
}

TEST(FrameParser, SeparatesJoinedRequestsAndSkipsGarbageAndBadCrc) {
    Bytes stream = {0x00, 0x02, 0x01};  // cannot start requests
    Bytes bad = BuildRequest(0x00, 0x2F, {0x10});
    bad.back() ^= 0xFF;  // CRC spoiled
    const Bytes first = BuildRequest(0x00, 0x21);
    const Bytes second = BuildRequest(0xFF, 0x2F, {0x14});
    for (const Bytes* part : std::vector<const Bytes*>{&bad, &first, &second})
        stream.insert(stream.end(), part->begin(), part->end());
    FrameParser parser;
    parser.Feed(stream, TimePoint{});
    auto a = parser.Next(TimePoint{});
    auto b = parser.Next(TimePoint{});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->command, 0x21);
    EXPECT_EQ(b->command, 0x2F);
    EXPECT_EQ(b->address, 0xFF);
    EXPECT_FALSE(parser.Next(TimePoint{}));
    EXPECT_GE(parser.bad_crc_frames(), 1u);
}

TEST(FrameParser, LoneA5IsTheSelfTestRequestOnlyAfterTheIdleGapOrAtMessageEnd) {
    const TimePoint t0{};
    FrameParser idle;
    idle.Feed(Bytes{0xA5}, t0);
    EXPECT_FALSE(idle.Next(t0 + Milliseconds(5)));
    ASSERT_TRUE(idle.Deadline());
    EXPECT_EQ(*idle.Deadline(), t0 + FrameParser::kSelfTestGap);
    auto parsed = idle.Next(t0 + FrameParser::kSelfTestGap);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->bare_self_test);

    FrameParser message;
    message.Feed(Bytes{0xA5}, t0);
    // Ends the wait for the gap: the same byte is now accepted at t0 itself.
    message.EndOfMessage();
    ASSERT_TRUE(message.Next(t0));

    // 0xA5 followed at once by more bytes is the Len of a long request.
    Bytes data(0xA5 - 4, 0x11);
    data[0] = 0x03;
    const Bytes long_request = BuildRequest(0x00, 0x53, data);
    // 161 data bytes and the 4 for address, command and CRC make Len 165, which is 0xA5.
    ASSERT_EQ(long_request[0], 0xA5);
    FrameParser framed;
    framed.Feed(ByteView(long_request).first(1), t0);
    framed.Feed(ByteView(long_request).subspan(1), t0 + Milliseconds(2));
    auto request = framed.Next(t0 + Milliseconds(50));
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->bare_self_test);
    EXPECT_EQ(request->command, 0x53);
}

TEST(FrameParser, GarbageThatAnnouncesALongFrameDoesNotHideTheRequestBehindIt) {
    const TimePoint t0{};
    FrameParser parser;
    parser.Feed(Bytes{0x40, 0x01}, t0);  // announces 64 more bytes that never come
    parser.Feed(BuildRequest(0x00, 0x21), t0 + Milliseconds(10));
    auto parsed = parser.Next(t0 + Milliseconds(10));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->command, 0x21);
    // The two garbage bytes went with the request, although only 7 of the 65 bytes the first
    // candidate needed had come.
    EXPECT_EQ(parser.buffered(), 0u);
}

TEST(FrameParser, GivesUpAStalledCandidateAfterTheStaleGap) {
    const TimePoint t0{};
    FrameParser parser;
    parser.Feed(Bytes{0x40, 0x01, 0x02}, t0);
    EXPECT_FALSE(parser.Next(t0 + Milliseconds(10)));
    EXPECT_EQ(parser.buffered(), 3u);
    ASSERT_TRUE(parser.Deadline());
    // Dropping 0x40 leaves 0x01 and 0x02, both below the smallest Len of 4, so nothing stays
    // buffered.
    EXPECT_FALSE(parser.Next(*parser.Deadline()));
    EXPECT_EQ(parser.buffered(), 0u);
    const TimePoint later = t0 + FrameParser::kStaleGap + Milliseconds(10);
    parser.Feed(BuildRequest(0x00, 0x21), later);
    ASSERT_TRUE(parser.Next(later));
}

// Random bytes in random pieces: the reader never crashes, answers only with whole frames
// whose CRC holds, and still answers a good request afterwards.
TEST(FrameParser, RandomInputNeverBreaksTheReader) {
    auto reader = std::make_shared<SimulatedReader>();
    InProcessLink link(reader);
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        Bytes noise(random() % 300);
        for (auto& b : noise)
            b = static_cast<std::uint8_t>(random());
        const Reply reply = link.Send(noise);
        // Called for the checks it makes on the frames; the result is not needed.
        SplitFrames(InProcessLink::Joined(reply));
        link.Advance(Milliseconds(random() % 400));
    }
    // Lets a partial candidate left by the noise go stale, so that it cannot claim the good
    // request's bytes as its own.
    link.Advance(FrameParser::kStaleGap * 2);
    const auto frames = SplitFrames(InProcessLink::Joined(link.Exchange(BuildRequest(0xFF, 0x21))));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][2], 0x21);
}

}  // namespace
}  // namespace velmora::sim
