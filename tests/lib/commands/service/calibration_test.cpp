// The adjustment block copied whole, and the null pointers every service command refuses
// before it sends anything.
#include <velmora.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

class Calibration : public ScriptedSerialTest {
  protected:
    unsigned char address = 0x01;
};

TEST_F(Calibration, AdjustmentBlockIsAlways148BytesAndNeverStale) {
    // A full answer first, so that RxBuffer holds its bytes before the short one.
    Bytes full(148);
    std::fill(full.begin(), full.end(), 0x77);
    std::array<unsigned char, 150> block;
    reader.AnswerNextWrite(Response(0x07, 0x65, 0, full));
    ASSERT_EQ(GetAdjustPara(&address, block.data(), kPort), 0);

    block.fill(0xCC);
    const Bytes short_answer = Response(0x07, 0x65, 0, {0x01, 0x02});
    reader.AnswerNextWrite(short_answer);
    ASSERT_EQ(GetAdjustPara(&address, block.data(), kPort), 0);
    std::array<unsigned char, 150> expected{};
    expected[0] = 0x01;
    expected[1] = 0x02;
    expected[2] = short_answer[6];  // the frame's CRC
    expected[3] = short_answer[7];
    expected[148] = expected[149] = 0xCC;
    EXPECT_EQ(Hex(Bytes(block.begin(), block.end())), Hex(Bytes(expected.begin(), expected.end())));
}

TEST_F(Calibration, NullPointersAreRefusedBeforeSending) {
    constexpr int p = kPort;
    unsigned char a = 0x01;
    unsigned char b = 0;
    unsigned short w = 0;
    unsigned int u = 0;
    unsigned char table[31] = {};
    unsigned char block[148] = {};
    unsigned char* const n = nullptr;
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"InSelfTestMode framed", [&] { return InSelfTestMode(n, 1, p); }},
        {"InSelfTestMode bare", [&] { return InSelfTestMode(n, 0, p); }},
        {"SetDAC", [&] { return SetDAC(n, 1, p); }},
        {"GetDAC address", [&] { return GetDAC(n, &b, p); }},
        {"GetDAC value", [&] { return GetDAC(&a, n, p); }},
        {"CheckPowerParameter", [&] { return CheckPowerParameter(&a, n, p); }},
        {"SolidifyDACandPowerlist table", [&] { return SolidifyDACandPowerlist(&a, n, &b, p); }},
        {"SolidifyDACandPowerlist result",
         [&] { return SolidifyDACandPowerlist(&a, table, n, p); }},
        {"GetStartInformation",
         [&] { return GetStartInformation(&a, &b, &b, &b, &b, &b, &b, &b, &b, n, p); }},
        {"RfOutput", [&] { return RfOutput(n, 1, p); }},
        {"DeleteRfOutput", [&] { return DeleteRfOutput(&a, n, p); }},
        {"EnableTestFreq", [&] { return EnableTestFreq(&a, nullptr, 1, p); }},
        {"GetADValue", [&] { return GetADValue(&a, 1, nullptr, p); }},
        {"SetAValue first", [&] { return SetAValue(&a, 1, nullptr, &u, p); }},
        {"SetAValue second", [&] { return SetAValue(&a, 1, &u, nullptr, p); }},
        {"AutoTable", [&] { return AutoTable(n, p); }},
        {"AutoOffset", [&] { return AutoOffset(n, p); }},
        {"GetAdjustPara", [&] { return GetAdjustPara(&a, n, p); }},
        {"SetCheckAnt", [&] { return SetCheckAnt(n, 1, p); }},
        {"GetCheckPWR first", [&] { return GetCheckPWR(&a, nullptr, &w, p); }},
        {"GetCheckPWR second", [&] { return GetCheckPWR(&a, &w, nullptr, p); }},
        {"SetDCOffset", [&] { return SetDCOffset(&a, nullptr, p); }},
        {"SetQS", [&] { return SetQS(n, 1, 2, p); }},
        {"GetQS", [&] { return GetQS(&a, &b, n, p); }},
        {"SetFlashRom", [&] { return SetFlashRom(n, p); }},
        {"SetSeriaNo", [&] { return SetSeriaNo(&a, nullptr, p); }},
        {"GetSeriaNo", [&] { return GetSeriaNo(&a, nullptr, p); }},
        {"GetModuleVersion", [&] { return GetModuleVersion(&a, nullptr, p); }},
        {"SetCommType", [&] { return SetCommType(n, 1, p); }},
        {"SetWorkTime", [&] { return SetWorkTime(n, 1, 2, p); }},
        {"GetWorkTime", [&] { return GetWorkTime(&a, n, &b, p); }},
        {"SetCustomFunction", [&] { return SetCustomFunction(n, 1, p); }},
        {"GetCustomFunction", [&] { return GetCustomFunction(&a, n, p); }},
        {"ChangeATMode", [&] { return ChangeATMode(n, 1, p); }},
        {"TransparentCMD address", [&] { return TransparentCMD(n, 0, 0, n, &b, block, p); }},
        {"TransparentCMD payload", [&] { return TransparentCMD(&a, 0, 1, n, &b, block, p); }},
        {"TransparentCMD length", [&] { return TransparentCMD(&a, 0, 0, n, n, block, p); }},
        {"TransparentCMD answer", [&] { return TransparentCMD(&a, 0, 0, n, &b, n, p); }},
    };
    for (const auto& [what, call] : calls) {
        EXPECT_EQ(call(), 0xFF) << what;
    }
    EXPECT_TRUE(reader.writes().empty());
    EXPECT_EQ(a, 0x01);
}

}  // namespace
}  // namespace velmora::testing
