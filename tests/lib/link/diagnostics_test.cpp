// The frame trace callback, the last receive count, and the frame log line format.
#include <velmora.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/frame_log.h"
#include "link/transaction.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

struct Traced {
    int direction;
    std::string hex;
    int count;
    int handle;
};

void Collect(void* context, int direction, const char* hex, int count, int handle) {
    static_cast<std::vector<Traced>*>(context)->push_back({direction, hex, count, handle});
}

class DiagnosticsTest : public ScriptedSerialTest {
  protected:
    void TearDown() override {
        SetFrameTrace(nullptr, nullptr);
        ScriptedSerialTest::TearDown();
    }
};

TEST_F(DiagnosticsTest, TraceSeesEveryFrameAndChunkWithPasswordsMasked) {
    std::vector<Traced> traced;
    ASSERT_EQ(SetFrameTrace(Collect, &traced), 0);
    reader.AnswerNextWriteInChunks({FromHex("05 00 44"), FromHex("00 11 22")}, {5, 5});
    static constexpr link::Command kCommand{.code = 0x44};
    const std::uint8_t password[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    unsigned char address = 0;
    EXPECT_EQ(link::Transact(kCommand, &address, link::TableContext(kPort),
                             link::Request{}.Byte(0x01).Secret(password, 4)),
              VELMORA_ERR_CRC);
    ASSERT_EQ(traced.size(), 3u);
    EXPECT_EQ(traced[0].direction, 0);
    EXPECT_EQ(traced[0].hex.substr(0, 15), "09 00 44 01 ** ");
    EXPECT_EQ(traced[0].hex.find("DE"), std::string::npos);
    EXPECT_EQ(traced[0].count, 10);
    EXPECT_EQ(traced[1].direction, 1);
    EXPECT_EQ(traced[1].hex, "05 00 44 ");
    EXPECT_EQ(traced[2].hex, "00 11 22 ");
    EXPECT_EQ(traced[2].handle, kPort);
    SetFrameTrace(nullptr, nullptr);
    reader.AnswerNextWrite(Response(0, 0x44, 0));
    EXPECT_EQ(link::Transact(kCommand, &address, link::TableContext(kPort), link::Request{}), 0);
    EXPECT_EQ(traced.size(), 3u);
}

TEST_F(DiagnosticsTest, LastReceiveCountTellsSilenceFromAnIncompleteAnswer) {
    static constexpr link::Command kCommand{.code = 0x40};
    unsigned char address = 0;
    EXPECT_EQ(link::Transact(kCommand, &address, link::TableContext(kPort), link::Request{}),
              VELMORA_ERR_COMM);
    EXPECT_EQ(GetLastReceiveCount(), 0);
    reader.AnswerNextWrite(FromHex("08 00 40 00"));
    EXPECT_EQ(link::Transact(kCommand, &address, link::TableContext(kPort), link::Request{}),
              VELMORA_ERR_COMM);
    EXPECT_EQ(GetLastReceiveCount(), 4);
    reader.AnswerNextWrite(Response(0, 0x40, 0, {1, 2}));
    EXPECT_EQ(link::Transact(kCommand, &address, link::TableContext(kPort), link::Request{}), 0);
    EXPECT_EQ(GetLastReceiveCount(), 8);
}

TEST(FrameLogLine, ExactFormat) {
    char line[128];
    const std::uint8_t request[] = {0x04, 0xFF, 0x21, 0x19, 0x95};
    link::FormatFrameLogLine(line, sizeof line, 15, 30, 12, 45, link::FrameDirection::Sent, request,
                             5);
    EXPECT_STREQ(line, "[15:30:12 045]; W ; 04 FF 21 19 95 ; \n");
    const std::uint8_t chunk[] = {0x0A, 0x0B};
    link::FormatFrameLogLine(line, sizeof line, 0, 0, 0, 10, link::FrameDirection::Received, chunk,
                             2);
    EXPECT_STREQ(line, "[00:00:00 010]; R ; 0A 0B ; \n");
    link::FormatFrameLogLine(line, sizeof line, 1, 2, 3, 4, link::FrameDirection::Received, chunk,
                             0);
    EXPECT_STREQ(line, "[01:02:03 004]; R ; ; \n");
}

}  // namespace
}  // namespace velmora::testing
