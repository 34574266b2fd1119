// Request bytes and unpack rules of the calibration and self-test commands.
#include <velmora.h>

#include "tests/lib/commands/service/service_table.h"

namespace velmora::testing {
namespace {
constexpr int kPort = kScriptedPort;

Bytes Counting(std::size_t count, std::uint8_t first, std::uint8_t step) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + step * i);
    return bytes;
}

}  // namespace

std::vector<ServiceCase> CalibrationCases() {
    using R = AddressRule;
    const Bytes table = Counting(31, 0x01, 7);
    const Bytes adjust = Counting(148, 0x80, 3);
    return {
        {"InSelfTestModeFramed",
         0x26,
         {},
         {},
         R::AfterChecks,
         [](unsigned char* a, Outputs&) { return InSelfTestMode(a, 1, kPort); }},
        {"SetDAC",
         0x29,
         {0x9C},
         {},
         R::AfterChecks,
         [](unsigned char* a, Outputs&) { return SetDAC(a, 0x9C, kPort); }},
        {"GetDAC",
         0x2A,
         {},
         {0x5B},
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) { return GetDAC(a, &o.bytes[0], kPort); },
         [](Outputs& e) { e.bytes[0] = 0x5B; }},
        {"CheckPowerParameter",
         0x2B,
         {},
         {0x01},
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) { return CheckPowerParameter(a, &o.bytes[0], kPort); },
         [](Outputs& e) { e.bytes[0] = 0x01; }},
        {"SolidifyDACandPowerlist",
         0x2C,
         table,
         {0x3C},
         R::OnSuccess,
         [table](unsigned char* a, Outputs& o) {
             Bytes copy = table;
             return SolidifyDACandPowerlist(a, copy.data(), &o.bytes[0], kPort);
         },
         [](Outputs& e) { e.bytes[0] = 0x3C; }},
        {"GetStartInformation",
         0x2D,
         {},
         Counting(9, 0x11, 0x11),
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) {
             auto& b = o.bytes;
             return GetStartInformation(a, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7],
                                        &b[8], kPort);
         },
         [](Outputs& e) {
             const Bytes info = Counting(9, 0x11, 0x11);
             std::copy(info.begin(), info.end(), e.bytes.begin());
         }},
        {"RfOutput",
         0x30,
         {0x02},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) { return RfOutput(a, 0x02, kPort); }},
        {"DeleteRfOutput",
         0x32,
         {},
         {0x44},
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) { return DeleteRfOutput(a, &o.bytes[0], kPort); },
         [](Outputs& e) { e.bytes[0] = 0x44; }},
        {"EnableTestFreq",
         0x60,
         {0x78, 0x56, 0x34, 0x12, 0x9A},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) {
             unsigned int first = 0x12345678;
             return EnableTestFreq(a, &first, 0x9A, kPort);
         }},
        {"GetADValue",
         0x61,
         {0x03},
         {0x34, 0x12},
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) { return GetADValue(a, 0x03, &o.words[0], kPort); },
         [](Outputs& e) { e.words[0] = 0x1234; }},
        {"SetAValue",
         0x62,
         {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) {
             unsigned int first = 1;
             unsigned int second = 256;
             return SetAValue(a, 0x02, &first, &second, kPort);
         }},
        {"AutoTable",
         0x63,
         {},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) { return AutoTable(a, kPort); }},
        {"AutoOffset",
         0x64,
         {},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) { return AutoOffset(a, kPort); }},
        {"GetAdjustPara",
         0x65,
         {},
         adjust,
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) { return GetAdjustPara(a, o.block.data(), kPort); },
         [adjust](Outputs& e) { std::copy(adjust.begin(), adjust.end(), e.block.begin()); }},
        {"SetCheckAnt",
         0x66,
         {0x01},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) { return SetCheckAnt(a, 0x01, kPort); }},
        {"GetCheckPWR",
         0x67,
         {},
         {0x01, 0x02, 0x03, 0x04},
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) {
             return GetCheckPWR(a, &o.words[0], &o.words[1], kPort);
         },
         [](Outputs& e) {
             e.words = {0x0201, 0x0403};
         }},
        {"SetDCOffset",
         0x6C,
         {0xEF, 0xBE},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) {
             unsigned short offset = 0xBEEF;
             return SetDCOffset(a, &offset, kPort);
         }},
        {"SetQS",
         0x81,
         {0x0A, 0x0B},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) { return SetQS(a, 0x0A, 0x0B, kPort); }},
        {"GetQS",
         0x82,
         {},
         {0x21, 0x22},
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) { return GetQS(a, &o.bytes[0], &o.bytes[1], kPort); },
         [](Outputs& e) { e.bytes[0] = 0x21, e.bytes[1] = 0x22; }},
        {"SetFlashRom",
         0x84,
         {},
         {},
         R::Never,
         [](unsigned char* a, Outputs&) { return SetFlashRom(a, kPort); }},
    };
}

}  // namespace velmora::testing
