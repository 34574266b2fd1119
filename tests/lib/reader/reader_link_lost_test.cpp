// A reader whose link is gone is told at once: the receive ends when the peer closes the
// connection (or the device fails), not when its time limit runs out. On the scripted
// platform's fake clock, so how long a call waited is exact.
#include <gtest/gtest.h>

#include <velmora/reader.h>

#include "tests/support/frames.h"
#include "tests/support/link_fixture.h"
#include "tests/support/scripted_platform.h"

namespace velmora::testing {
namespace {

Bytes IdentificationAnswer() {
    return Response(0x00, 0x21, 0,
                    {0x03, 0x01, 0x09, 0x03, 0x3E, 0x00, 0x1E, 10, 0x01, 0x02, 0x03, 0x04});
}

class ReaderLinkLost : public ::testing::Test {
  protected:
    void SetUp() override { ResetLibraryState(); }
    void TearDown() override {
        velmora_close(reader_);
        ResetLibraryState();
    }
    void Open() {
        peer_.AnswerNextWrite(IdentificationAnswer());
        velmora_error_detail detail{};
        ASSERT_EQ(velmora_open("tcp://192.168.0.178:6000", &reader_, &detail), VELMORA_SUCCESS)
            << detail.message;
    }

    ScriptedPlatform platform_;
    ScriptedPeer& peer_ = platform_.AddTcpPeer("192.168.0.178", 6000);
    velmora_reader* reader_ = nullptr;
};

TEST_F(ReaderLinkLost, APeerThatClosedIsToldAtOnce) {
    Open();
    peer_.peerClosed = true;
    struct Call {
        const char* what;
        int (*run)(velmora_reader*);
    };
    const Call calls[] = {
        {"info",
         [](velmora_reader* r) {
             velmora_reader_info info{};
             return velmora_get_info(r, &info);
         }},
        {"inventory",
         [](velmora_reader* r) {
             velmora_tag tags[4];
             size_t count = 0;
             return velmora_inventory(r, nullptr, tags, 4, &count);
         }},
    };
    for (const Call& call : calls) {
        const std::uint32_t before = platform_.now;
        EXPECT_EQ(call.run(reader_), VELMORA_ERROR_LINK_CLOSED) << call.what;
        // Without waiting out the second (or the scan time) a silent reader gets.
        EXPECT_LT(platform_.now - before, 100u) << call.what;
        EXPECT_EQ(velmora_link_state_of(reader_), VELMORA_LINK_LOST) << call.what;
        velmora_error_detail detail{};
        velmora_last_error(reader_, &detail);
        EXPECT_EQ(detail.result, 0x30) << call.what;
    }
}

TEST_F(ReaderLinkLost, ASilentPeerStillHasItsTimeLimit) {
    Open();  // connected, but nothing answers the next request
    const std::uint32_t before = platform_.now;
    velmora_reader_info info{};
    EXPECT_EQ(velmora_get_info(reader_, &info), VELMORA_ERROR_NO_ANSWER);
    EXPECT_GE(platform_.now - before, 1000u);
}

}  // namespace
}  // namespace velmora::testing
