#include "tests/lib/commands/service/service_table.h"

#include <gtest/gtest.h>

#include "tests/support/link_fixture.h"

namespace velmora::testing {

Outputs Marked() {
    Outputs out;
    out.bytes.fill(0xCC);
    out.words.fill(0xCCCC);
    out.serial = 0xCCCCCCCC;
    out.block.fill(0xCC);
    return out;
}

namespace {

constexpr std::uint8_t kCallerAddress = 0x01;
constexpr std::uint8_t kReaderAddress = 0x07;

class ServiceTable : public ScriptedSerialTest, public ::testing::WithParamInterface<ServiceCase> {
  protected:
    static_assert(kPort == kScriptedPort);

    int Call() { return GetParam().call(&address, out); }

    unsigned char address = kCallerAddress;
    Outputs out = Marked();
};

TEST_P(ServiceTable, StatusZeroSendsTheRequestAndUnpacks) {
    const ServiceCase& c = GetParam();
    reader.AnswerNextWrite(Response(kReaderAddress, c.cmd, 0, c.answerData));
    EXPECT_EQ(Call(), 0);
    EXPECT_EQ(Hex(Sent()), Hex(Request(kCallerAddress, c.cmd, c.requestData)));
    Outputs expected = Marked();
    c.unpacked(expected);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(address, c.address == AddressRule::Never ? kCallerAddress : kReaderAddress);
}

TEST_P(ServiceTable, NonZeroStatusIsReturnedAndWritesNoOutput) {
    const ServiceCase& c = GetParam();
    reader.AnswerNextWrite(Response(kReaderAddress, c.cmd, 0x11, c.answerData));
    EXPECT_EQ(Call(), 0x11);
    EXPECT_EQ(out, Marked());
    EXPECT_EQ(address, c.address == AddressRule::AfterChecks ? kReaderAddress : kCallerAddress);
}

TEST_P(ServiceTable, FailedAnswersWriteNothing) {
    const ServiceCase& c = GetParam();
    Bytes bad_crc = Response(kReaderAddress, c.cmd, 0, c.answerData);
    bad_crc.back() ^= 0x01;
    const struct {
        const char* what;
        Bytes answer;
        int result;
    } failures[] = {
        {"bad CRC", bad_crc, 0x31},
        {"other reCmd",
         Response(kReaderAddress, static_cast<std::uint8_t>(c.cmd + 1), 0, c.answerData), 0xEE},
        {"bad CRC and other reCmd",
         [&] {
             Bytes both = Response(kReaderAddress, static_cast<std::uint8_t>(c.cmd + 1), 0);
             both.back() ^= 0x01;
             return both;
         }(),
         0x31},
        {"no answer", {}, 0x30},
    };
    for (const auto& failure : failures) {
        if (!failure.answer.empty()) reader.AnswerNextWrite(failure.answer);
        EXPECT_EQ(Call(), failure.result) << failure.what;
        EXPECT_EQ(out, Marked()) << failure.what;
        EXPECT_EQ(address, kCallerAddress) << failure.what;
    }
}

}  // namespace

namespace {
std::string CaseName(const ::testing::TestParamInfo<ServiceCase>& info) {
    return info.param.name;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Calibration, ServiceTable, ::testing::ValuesIn(CalibrationCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Identity, ServiceTable, ::testing::ValuesIn(IdentityCases()), CaseName);

}  // namespace velmora::testing
