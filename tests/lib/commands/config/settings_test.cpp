// Every configuration command: its request bytes, when it writes the answer's address
// back, how it passes the Status on, and that it waits with the ordinary time limits.
#include <velmora.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "link/exchange_state.h"
#include "link/transaction.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

using link::AddressBack;

// Puts each configuration command through the same four situations with a scripted reader: a good
// answer, a non-zero status, an answer with the wrong command or a broken CRC, and an answer that
// stops short. A SettingCase holds what differs between the commands, and the Setting tests derive
// the expected request and address from it, so covering another command takes just a new row in
// kCases. The caller's and the reader's addresses differ, which makes a write-back visible. One
// test outside the table checks that setting the reader's scan time does not change the library's
// own.
struct SettingCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    std::function<int(unsigned char* address, int handle)> call;
    std::uint8_t cmd;
    // Only the bytes between the command code and the CRC; Request adds the rest of the frame.
    Bytes data;
    // AfterChecks writes the address back for any status once the answer has passed the checks,
    // OnSuccess only with status 0, and Never leaves the caller's value.
    AddressBack addressBack;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in a failure
// message instead of the raw bytes of the struct.
void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

// The buffers have static storage because the table's lambdas capture nothing and can only reach
// globals.
unsigned char g_byteOut;
unsigned char g_clockOut[6];
unsigned char g_clockIn[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
unsigned char g_maskAddress[2] = {0x00, 0x20};
// The SetMask96 row sends 96 bits, so only the first 12 bytes go out; the remaining 20 are zero.
unsigned char g_mask[32] = {0xE2, 0x00, 0x34, 0x12, 0x01, 0x6E, 0xFE, 0x1F, 0x00, 0x00, 0xAB, 0xCD};
unsigned char g_bytes[14];
unsigned char g_maskOut[32];
unsigned short g_u16;

// Has the signature that SettingCase::call expects, so the table can take it without a lambda. The
// single-byte outputs land in g_bytes[0] to g_bytes[10].
int SystemParameterInto(unsigned char* address, int handle) {
    unsigned char* b = g_bytes;
    return GetSystemParameter(address, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, &g_u16, b + 7,
                              g_maskOut, b + 8, b + 9, b + 10, handle);
}

// The data bytes are written out by hand so that they check the encoding independently. In the
// SetMask96 row 0x60 is the bit count 96, followed by 12 mask bytes; with the three bytes before
// the count that makes 16, and a length byte of 20.
const SettingCase kCases[] = {
    // Core parameters.
    {"SetRegion",
     [](auto* a, int h) { return SetRegion(a, 0x4E, 0x00, h); },
     0x22,
     {0x4E, 0x00},
     AddressBack::AfterChecks},
    {"SetAddress",
     [](auto* a, int h) { return SetAddress(a, 0x09, h); },
     0x24,
     {0x09},
     AddressBack::AfterChecks},
    {"SetInventoryScanTime",
     [](auto* a, int h) { return SetInventoryScanTime(a, 0x0A, h); },
     0x25,
     {0x0A},
     AddressBack::AfterChecks},
    {"SetRfPower",
     [](auto* a, int h) { return SetRfPower(a, 0x1E, h); },
     0x2F,
     {0x1E},
     AddressBack::OnSuccess},
    {"BuzzerAndLEDControl",
     [](auto* a, int h) { return BuzzerAndLEDControl(a, 1, 2, 3, h); },
     0x33,
     {0x01, 0x02, 0x03},
     AddressBack::Never},
    {"SetAntennaMultiplexing",
     [](auto* a, int h) { return SetAntennaMultiplexing(a, 0x0F, h); },
     0x3F,
     {0x0F},
     AddressBack::Never},
    {"SetBeepNotification",
     [](auto* a, int h) { return SetBeepNotification(a, 0x01, h); },
     0x40,
     {0x01},
     AddressBack::Never},
    {"GetSystemParameter", SystemParameterInto, 0x36, {}, AddressBack::Never},
    // Work and auto-running modes.
    {"SetWorkMode",
     [](auto* a, int h) { return SetWorkMode(a, 0x02, h); },
     0x35,
     {0x02},
     AddressBack::Never},
    {"SetEASSensitivity",
     [](auto* a, int h) { return SetEASSensitivity(a, 0x07, h); },
     0x37,
     {0x07},
     AddressBack::Never},
    {"SetTriggerTime",
     [](auto* a, int h) { return SetTriggerTime(a, 0x05, h); },
     0x49,
     {0x05},
     AddressBack::Never},
    {"SetMask96",
     [](auto* a, int h) { return SetMask(a, 0x01, g_maskAddress, 96, g_mask, h); },
     0x3B,
     {0x01, 0x00, 0x20, 0x60, 0xE2, 0x00, 0x34, 0x12, 0x01, 0x6E, 0xFE, 0x1F, 0x00, 0x00, 0xAB,
      0xCD},
     AddressBack::Never},
    {"SetResponsePamametersofAuto_runningMode",
     [](auto* a, int h) { return SetResponsePamametersofAuto_runningMode(a, 0x11, 0x22, h); },
     0x3C,
     {0x11, 0x22},
     AddressBack::Never},
    {"SetInventoryInterval",
     [](auto* a, int h) { return SetInventoryInterval(a, 0x03, h); },
     0x3D,
     {0x03},
     AddressBack::Never},
    {"SelectTagType",
     [](auto* a, int h) { return SelectTagType(a, 0x04, h); },
     0x3E,
     {0x04},
     AddressBack::Never},
    {"SetTIDParameter",
     [](auto* a, int h) { return SetTIDParameter(a, 0x02, 0x06, h); },
     0x4A,
     {0x02, 0x06},
     AddressBack::OnSuccess},
    {"SetNotificationPulseOutput",
     [](auto* a, int h) { return SetNotificationPulseOutput(a, 0x81, h); },
     0x48,
     {0x81},
     AddressBack::Never},
    // I/O, relay and clock.
    {"SetRelay",
     [](auto* a, int h) { return SetRelay(a, 0x03, h); },
     0x45,
     {0x03},
     AddressBack::Never},
    {"SetGPIO",
     [](auto* a, int h) { return SetGPIO(a, 0x0C, h); },
     0x46,
     {0x0C},
     AddressBack::Never},
    {"GetGPIOStatus",
     [](auto* a, int h) { return GetGPIOStatus(a, &g_byteOut, h); },
     0x47,
     {},
     AddressBack::Never},
    {"SetReal_timeClock",
     [](auto* a, int h) { return SetReal_timeClock(a, g_clockIn, h); },
     0x41,
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
     AddressBack::Never},
    {"GetTime",
     [](auto* a, int h) { return GetTime(a, g_clockOut, h); },
     0x42,
     {},
     AddressBack::Never},
    {"SetRevDelay",
     [](auto* a, int h) { return SetRevDelay(a, 0x32, h); },
     0x27,
     {0x32},
     AddressBack::Never},
    {"GetRevDelay",
     [](auto* a, int h) { return GetRevDelay(a, &g_byteOut, h); },
     0x31,
     {},
     AddressBack::Never},
};

// The first base supplies the open port and the scripted reader, the second supplies GetParam.
class Setting : public ScriptedSerialTest, public ::testing::WithParamInterface<SettingCase> {};

constexpr std::uint8_t kCallerAddress = 0x07;
constexpr std::uint8_t kReaderAddress = 0x2A;

TEST_P(Setting, SendsItsRequestAndPassesStatusZeroOn) {
    const SettingCase& c = GetParam();
    unsigned char address = kCallerAddress;
    // The same 45 data bytes go to each command. That is enough for the longest record, the one of
    // GetSystemParameter, and commands without outputs must accept the surplus.
    reader.AnswerNextWrite(Response(kReaderAddress, c.cmd, 0x00, Bytes(45, 0x00)));
    EXPECT_EQ(c.call(&address, kPort), 0);
    EXPECT_EQ(Hex(Sent()), Hex(Request(kCallerAddress, c.cmd, c.data)));
    // The length byte counts the address, the command, the data and two CRC bytes, but not itself.
    // SetRegion with two data bytes gives 6.
    EXPECT_EQ(Sent()[0], c.data.size() + 4);
    // With status 0 the rules AfterChecks and OnSuccess look alike; the next test tells them
    // apart.
    EXPECT_EQ(address, c.addressBack == AddressBack::Never ? kCallerAddress : kReaderAddress);
}

TEST_P(Setting, ReturnsANonZeroStatusAndWritesTheAddressOnlyWhenItsRuleSaysSo) {
    const SettingCase& c = GetParam();
    unsigned char address = kCallerAddress;
    reader.AnswerNextWrite(Response(kReaderAddress, c.cmd, 0x1F, Bytes(45, 0x00)));
    EXPECT_EQ(c.call(&address, kPort), 0x1F);
    // With status 0x1F an OnSuccess command must keep 0x07, while an AfterChecks command takes
    // 0x2A.
    EXPECT_EQ(address, c.addressBack == AddressBack::AfterChecks ? kReaderAddress : kCallerAddress);
}

TEST_P(Setting, RefusesAnAnswerForAnotherCommandOrWithABadCrcWithoutWritingTheAddress) {
    const SettingCase& c = GetParam();
    unsigned char address = kCallerAddress;
    // The frame is intact but echoes the next code, for example 0x23 for SetRegion's 0x22.
    reader.AnswerNextWrite(Response(kReaderAddress, static_cast<std::uint8_t>(c.cmd + 1), 0x00));
    EXPECT_EQ(c.call(&address, kPort), VELMORA_ERR_CMD_MISMATCH);
    // This answer has the wrong command and a wrong CRC at once. Getting the CRC error shows that
    // the CRC is checked first.
    Bytes broken = Response(kReaderAddress, static_cast<std::uint8_t>(c.cmd + 1), 0x00);
    broken.back() ^= 0x01;
    reader.AnswerNextWrite(broken);
    EXPECT_EQ(c.call(&address, kPort), VELMORA_ERR_CRC);
    EXPECT_EQ(address, kCallerAddress);
}

// A raised scan-time flag with a long scan time would stretch the limit to 11 s; every
// configuration command lowers it and gives up on an incomplete answer after 2 s.
TEST_P(Setting, WaitsWithTheOrdinaryTimeLimit) {
    const SettingCase& c = GetParam();
    link::Exchange().scanTime = 100;
    link::Exchange().scanTimeFlag = 1;
    unsigned char address = kCallerAddress;
    const Bytes answer = Response(kReaderAddress, c.cmd, 0x00);
    // Only the last CRC byte is missing, so the call has to wait for it until its time runs out.
    reader.AnswerNextWrite(Bytes(answer.begin(), answer.end() - 1));
    const std::uint32_t start = platform.now;
    EXPECT_EQ(c.call(&address, kPort), VELMORA_ERR_COMM);
    EXPECT_GE(platform.now - start, 2000u);
    // The upper bound catches a limit that was stretched by the scan time or started a second
    // time.
    EXPECT_LE(platform.now - start, 2100u);
    EXPECT_EQ(link::Exchange().scanTimeFlag, 0);
    EXPECT_EQ(address, kCallerAddress);
}

// The lambda receives GoogleTest's TestParamInfo, whose own param member is the SettingCase; hence
// param.param.
INSTANTIATE_TEST_SUITE_P(Config, Setting, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

TEST_F(ScriptedSerialTest, SetInventoryScanTimeLeavesTheLibrarysScanTimeAlone) {
    link::Exchange().scanTime = 10;
    unsigned char address = 0x00;
    reader.AnswerNextWrite(Response(0x00, 0x25, 0x00));
    EXPECT_EQ(SetInventoryScanTime(&address, 30, kPort), 0);
    // The value 30 goes to the reader only, and the 10 set above must survive a successful call.
    EXPECT_EQ(link::Exchange().scanTime, 10);
}

}  // namespace
}  // namespace velmora::testing
