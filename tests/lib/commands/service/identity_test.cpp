// The shared command codes, and the serial-number guard setting and its masking in the
// frame log.
#include <velmora.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "link/link_table.h"
#include "service/serial_number_guard.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

class Identity : public ScriptedSerialTest {
  protected:
    void TearDown() override {
        const auto& guard = service::kDefaultSerialNumberGuard;
        SetSerialNumberGuard(guard[0], guard[1]);
        ScriptedSerialTest::TearDown();
    }

    unsigned char address = 0x01;
};

TEST_F(Identity, MembersOfASharedCodeAcceptEachOthersAnswers) {
    // GetADValue takes an answer shaped for GetWorkTime, and the other way round.
    unsigned short value = 0;
    reader.AnswerNextWrite(Response(0x07, 0x61, 0, {0x00, 0x05, 0x07}));
    EXPECT_EQ(GetADValue(&address, 0x02, &value, kPort), 0);
    EXPECT_EQ(value, 0x0500);

    unsigned char first = 0;
    unsigned char second = 0;
    reader.AnswerNextWrite(Response(0x07, 0x61, 0, {0x34, 0x12, 0x56}));
    EXPECT_EQ(GetWorkTime(&address, &first, &second, kPort), 0);
    EXPECT_EQ(first, 0x12);
    EXPECT_EQ(second, 0x56);

    // SetWorkTime and EnableTestFreq share 0x60 with no Data in the answer.
    unsigned int frequency = 915000;
    reader.AnswerNextWrite(Response(0x07, 0x60, 0));
    EXPECT_EQ(EnableTestFreq(&address, &frequency, 0x01, kPort), 0);
    reader.AnswerNextWrite(Response(0x07, 0x60, 0));
    EXPECT_EQ(SetWorkTime(&address, 5, 7, kPort), 0);
}

TEST_F(Identity, TheTwoCodesOfThePairsAreNotInterchangeable) {
    reader.AnswerNextWrite(Response(0x07, 0x61, 0));
    EXPECT_EQ(SetWorkTime(&address, 5, 7, kPort), 0xEE);
    unsigned short value = 0x1111;
    reader.AnswerNextWrite(Response(0x07, 0x60, 0, {0x34, 0x12}));
    EXPECT_EQ(GetADValue(&address, 0x02, &value, kPort), 0xEE);
    EXPECT_EQ(value, 0x1111);
    EXPECT_EQ(address, 0x01);
}

TEST_F(Identity, GuardSettingChangesTheBytesAheadOfTheSerialNumber) {
    EXPECT_EQ(SetSerialNumberGuard(0x12, 0x34), 0);
    unsigned int serial = 0xA1B2C3D4;
    reader.AnswerNextWrite(Response(0x07, 0x4B, 0));
    EXPECT_EQ(SetSeriaNo(&address, &serial, kPort), 0);
    EXPECT_EQ(Hex(Sent()), Hex(Request(0x01, 0x4B, {0x12, 0x34, 0xD4, 0xC3, 0xB2, 0xA1})));
}

TEST_F(Identity, FrameLogAndTraceMaskTheGuardBytes) {
    link::Links().logFlag[kPort] = 1;
    std::vector<std::string> traced;
    const VelmoraFrameTrace trace = [](void* context, int direction, const char* hex, int, int) {
        if (direction == 0) static_cast<std::vector<std::string>*>(context)->push_back(hex);
    };
    SetFrameTrace(trace, &traced);
    unsigned int serial = 258;
    reader.AnswerNextWrite(Response(0x07, 0x4B, 0));
    const int result = SetSeriaNo(&address, &serial, kPort);
    SetFrameTrace(nullptr, nullptr);
    ASSERT_EQ(result, 0);

    const Bytes sent = Sent();
    const std::string masked = "0A 01 4B ** ** 02 01 00 00 " + Hex({sent[9], sent[10]}) + " ";
    std::string log;
    for (const auto& [name, text] : platform.files)
        log += text;
    EXPECT_NE(log.find("W ; " + masked + ";"), std::string::npos) << log;
    EXPECT_EQ(log.find("56 4D"), std::string::npos) << log;
    EXPECT_EQ(traced, std::vector<std::string>{masked});
}

}  // namespace
}  // namespace velmora::testing
