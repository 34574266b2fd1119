// Command codes of the service commands. 0x60 and 0x61 each serve two commands that
// differ only in their Data; an answer to either member of a pair carries the same code
// and is accepted by both.
#pragma once

#include <cstdint>

namespace velmora::service {

// Calibration and self-test.
inline constexpr std::uint8_t kSelfTest = 0x26;
inline constexpr std::uint8_t kSelfTestBare = 0xA5;  // the bare self-test byte and its echo
inline constexpr std::uint8_t kSetDac = 0x29;
inline constexpr std::uint8_t kGetDac = 0x2A;
inline constexpr std::uint8_t kCheckPowerParameter = 0x2B;
inline constexpr std::uint8_t kSolidifyDacAndPowerList = 0x2C;
inline constexpr std::uint8_t kGetStartInformation = 0x2D;
inline constexpr std::uint8_t kRfOutput = 0x30;
inline constexpr std::uint8_t kDeleteRfOutput = 0x32;
inline constexpr std::uint8_t kTestFrequencyOrWorkTime = 0x60;  // EnableTestFreq, SetWorkTime
inline constexpr std::uint8_t kAdValueOrWorkTime = 0x61;        // GetADValue, GetWorkTime
inline constexpr std::uint8_t kSetAValue = 0x62;
inline constexpr std::uint8_t kAutoTable = 0x63;
inline constexpr std::uint8_t kAutoOffset = 0x64;
inline constexpr std::uint8_t kGetAdjustPara = 0x65;
inline constexpr std::uint8_t kSetCheckAnt = 0x66;
inline constexpr std::uint8_t kGetCheckPwr = 0x67;
inline constexpr std::uint8_t kSetDcOffset = 0x6C;
inline constexpr std::uint8_t kSetQs = 0x81;
inline constexpr std::uint8_t kGetQs = 0x82;
inline constexpr std::uint8_t kSetFlashRom = 0x84;

// Identity and module settings.
inline constexpr std::uint8_t kSetSerialNumber = 0x4B;
inline constexpr std::uint8_t kGetSerialNumber = 0x4C;
inline constexpr std::uint8_t kSetCommType = 0x6A;
inline constexpr std::uint8_t kGetModuleVersion = 0x83;
inline constexpr std::uint8_t kSetCustomFunction = 0xA0;
inline constexpr std::uint8_t kGetCustomFunction = 0xA1;

// AT mode.
inline constexpr std::uint8_t kChangeAtMode = 0x4D;
inline constexpr std::uint8_t kTransparent = 0x4E;

}  // namespace velmora::service
