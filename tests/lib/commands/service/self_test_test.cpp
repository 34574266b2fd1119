// Self-test mode: the bare byte 0xA5 or the framed request, and an answer echoing either
// code.
#include <velmora.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "link/exchange_state.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

using SelfTest = ScriptedSerialTest;

TEST_F(SelfTest, FlagZeroSendsOnlyTheBareByteAndLeavesTxBufferAlone) {
    std::uint8_t* const tx = link::Exchange().tx;
    std::fill(tx, tx + link::kTxBufferSize, 0x5C);
    unsigned char address = 0x01;
    reader.AnswerNextWrite(Response(0x07, 0xA5, 0));
    EXPECT_EQ(InSelfTestMode(&address, 0, kPort), 0);
    EXPECT_EQ(reader.writes().size(), 1u);
    EXPECT_EQ(Hex(Sent()), "A5");
    EXPECT_TRUE(
        std::all_of(tx, tx + link::kTxBufferSize, [](std::uint8_t b) { return b == 0x5C; }));
    EXPECT_EQ(address, 0x07);
}

TEST_F(SelfTest, BothFormsAcceptEitherEchoAndReturnTheStatus) {
    for (int mode : {0, 1, -1}) {
        for (std::uint8_t re_cmd : {0x26, 0xA5}) {
            for (std::uint8_t status : {0x00, 0x05}) {
                unsigned char address = 0x01;
                reader.AnswerNextWrite(Response(0x07, re_cmd, status));
                EXPECT_EQ(InSelfTestMode(&address, mode, kPort), status)
                    << "mode " << mode << " reCmd " << int{re_cmd};
                EXPECT_EQ(Hex(Sent()), mode == 0 ? "A5" : Hex(Request(0x01, 0x26)));
                EXPECT_EQ(address, 0x07);
            }
        }
    }
}

TEST_F(SelfTest, BareFormStillChecksTheAnswer) {
    Bytes bad_crc = Response(0x07, 0xA5, 0);
    bad_crc[4] ^= 0xFF;
    const struct {
        Bytes answer;
        int result;
    } cases[] = {{bad_crc, 0x31}, {Response(0x07, 0x27, 0), 0xEE}, {{}, 0x30}};
    for (const auto& c : cases) {
        unsigned char address = 0x01;
        if (!c.answer.empty()) reader.AnswerNextWrite(c.answer);
        EXPECT_EQ(InSelfTestMode(&address, 0, kPort), c.result);
        EXPECT_EQ(address, 0x01);
    }
}

TEST_F(SelfTest, OtherCommandsDoNotTakeTheSelfTestEcho) {
    unsigned char address = 0x01;
    reader.AnswerNextWrite(Response(0x07, 0xA5, 0));
    EXPECT_EQ(SetDAC(&address, 0x10, kPort), 0xEE);
}

}  // namespace
}  // namespace velmora::testing
