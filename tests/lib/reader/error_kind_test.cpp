// Error kinds: from what a failing exchange found, and end to end from the simulated
// reader's fault rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <velmora/reader.h>

#include "reader/error_kind.h"

namespace velmora::reader {
namespace {

struct KindCase {
    int result;
    bool sent;
    std::uint32_t bytes;
    bool linkClosed;
    int kind;
};

TEST(ErrorKind, FollowsResultBytesAndWhatWasSent) {
    const KindCase cases[] = {
        {0x00, true, 10, false, VELMORA_SUCCESS},
        {0x30, true, 0, false, VELMORA_ERROR_NO_ANSWER},
        {0x30, true, 3, false, VELMORA_ERROR_INCOMPLETE},
        {0x30, false, 0, false, VELMORA_ERROR_LINK_CLOSED},  // the send itself failed
        {0x30, true, 0, true, VELMORA_ERROR_LINK_CLOSED},
        {0x31, true, 6, false, VELMORA_ERROR_CRC},
        {0xEE, true, 6, false, VELMORA_ERROR_COMMAND_MISMATCH},
        {0x37, false, 0, false, VELMORA_ERROR_LINK_CLOSED},
        {0xFC, true, 7, false, VELMORA_ERROR_TAG},
        {0xFB, true, 6, false, VELMORA_ERROR_NO_TAG},
        {0xFF, false, 0, false, VELMORA_ERROR_PARAMETER},     // refused before sending
        {0xFF, true, 6, false, VELMORA_ERROR_READER_STATUS},  // the reader's own 0xFF
        {0xFE, true, 6, false, VELMORA_ERROR_READER_STATUS},
        {0x05, true, 6, false, VELMORA_ERROR_READER_STATUS},
    };
    for (const KindCase& c : cases) {
        Failure failure;
        failure.result = c.result;
        failure.sent = c.sent;
        failure.bytesReceived = c.bytes;
        failure.linkClosed = c.linkClosed;
        EXPECT_EQ(KindOf(failure), c.kind) << "result 0x" << std::hex << c.result;
    }
}

// A tag's error gets the advice that fits its code: a memory overrun is no password matter.
TEST(ErrorKind, ATagErrorsAdviceFitsItsCode) {
    struct Case {
        std::uint32_t code;
        const char* says;
        bool password;
    };
    const Case cases[] = {{0x03, "check the word address and count", false},
                          {0x02, "check the access password", true},
                          {0x04, "unlock it", true},
                          {0x0B, "nearer the antenna", false}};
    for (const Case& c : cases) {
        Failure failure;
        failure.result = 0xFC;
        failure.sent = true;
        failure.bytesReceived = 7;
        failure.tagError = c.code;
        failure.command = 0x02;
        velmora_error_detail detail{};
        Describe(failure, &detail);
        EXPECT_EQ(detail.kind, VELMORA_ERROR_TAG);
        EXPECT_NE(std::string(detail.message).find(c.says), std::string::npos) << detail.message;
        EXPECT_EQ(std::string(detail.message).find("password") != std::string::npos, c.password)
            << detail.message;
    }
}

TEST(ErrorKind, EveryKindHasAText) {
    for (int kind = VELMORA_ERROR_TIMEOUT; kind <= VELMORA_SUCCESS; ++kind) {
        EXPECT_STRNE(velmora_strerror(kind), "unknown status") << kind;
    }
    EXPECT_STREQ(velmora_strerror(-99), "unknown status");
    EXPECT_STREQ(velmora_tag_error_text(0x04), "memory locked");
}

struct SimFault {
    const char* name;
    const char* uri;
    const char* epc;  // the tag named (hex), nullptr: the first bundled tag
    int bank;
    std::uint32_t password;
    int kind;
    int readerStatus;
    int tagError;
    bool someBytes;
};

class SimFaultKinds : public ::testing::TestWithParam<SimFault> {};

void FromHex(const char* hex, velmora_selector* selector) {
    selector->epc_length = static_cast<std::uint8_t>(std::strlen(hex) / 2);
    for (std::size_t i = 0; i < selector->epc_length; ++i) {
        selector->epc[i] =
            static_cast<std::uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    }
}

TEST_P(SimFaultKinds, ReadGivesTheKindWithItsDetail) {
    const SimFault& c = GetParam();
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    ASSERT_EQ(velmora_open(c.uri, &reader, &detail), VELMORA_SUCCESS) << detail.message;
    velmora_selector tag{};
    tag.kind = VELMORA_SELECT_EPC;
    FromHex(c.epc != nullptr ? c.epc : "E2003412013050001000A000", &tag);
    std::uint8_t data[8];
    size_t length = 0;
    EXPECT_EQ(velmora_read(reader, &tag, c.bank, 0, 2, c.password, data, sizeof data, &length),
              c.kind);
    ASSERT_EQ(velmora_last_error(reader, &detail), VELMORA_SUCCESS);
    EXPECT_EQ(detail.kind, c.kind);
    EXPECT_EQ(detail.reader_status, c.readerStatus);
    EXPECT_EQ(detail.tag_error, c.tagError);
    EXPECT_EQ(detail.bytes_received != 0, c.someBytes) << detail.bytes_received;
    const std::string message = detail.message;
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), std::string::npos);
    velmora_close(reader);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimFaultKinds,
    ::testing::Values(SimFault{"silent", "sim:?fault=cmd=0x02,silent", nullptr, 2, 0,
                               VELMORA_ERROR_NO_ANSWER, -1, -1, false},
                      SimFault{"cut_short", "sim:?fault=cmd=0x02,split=3:2500", nullptr, 2, 0,
                               VELMORA_ERROR_INCOMPLETE, -1, -1, true},
                      SimFault{"bad_crc", "sim:?fault=cmd=0x02,crc", nullptr, 2, 0,
                               VELMORA_ERROR_CRC, -1, -1, true},
                      SimFault{"other_echo", "sim:?fault=cmd=0x02,recmd=0x03", nullptr, 2, 0,
                               VELMORA_ERROR_COMMAND_MISMATCH, -1, -1, true},
                      SimFault{"status", "sim:?fault=cmd=0x02,status=0xFE", nullptr, 2, 0,
                               VELMORA_ERROR_READER_STATUS, 0xFE, -1, true},
                      SimFault{"closed", "sim:?fault=cmd=0x02,silent,close", nullptr, 2, 0,
                               VELMORA_ERROR_LINK_CLOSED, -1, -1, false},
                      SimFault{"wrong_password", "sim:", "E2003412013151111011A001", 0, 0x12345678,
                               VELMORA_ERROR_TAG, 0xFC, 0x02, true},
                      SimFault{"no_such_tag", "sim:", "0102030405060708", 2, 0,
                               VELMORA_ERROR_NO_TAG, 0xFB, -1, true},
                      SimFault{"bad_bank", "sim:", nullptr, 9, 0, VELMORA_ERROR_PARAMETER, -1, -1,
                               false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(OpenErrors, NameWhatIsMissing) {
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    EXPECT_EQ(velmora_open("serial:/dev/velmora-no-such-device", &reader, &detail),
              VELMORA_ERROR_NOT_FOUND);
    EXPECT_EQ(reader, nullptr);
    EXPECT_NE(std::string(detail.message).find("/dev/velmora-no-such-device"), std::string::npos);
    EXPECT_NE(detail.os_error, 0);

    EXPECT_EQ(velmora_open("sim:?colour=red", &reader, &detail), VELMORA_ERROR_URI);
    EXPECT_NE(std::string(detail.message).find("colour"), std::string::npos) << detail.message;
    EXPECT_EQ(velmora_open("sim:?tcp=6000", &reader, &detail), VELMORA_ERROR_URI);
    EXPECT_NE(std::string(detail.message).find("in-process"), std::string::npos) << detail.message;
    EXPECT_EQ(velmora_open("sim:?fault=bogus", &reader, &detail), VELMORA_ERROR_URI);
    EXPECT_EQ(velmora_open("sim:?tags=/nonexistent/tags.json", &reader, &detail),
              VELMORA_ERROR_URI);

    // A reader that never answers the identification.
    EXPECT_EQ(velmora_open("sim:?fault=cmd=0x21,silent", &reader, &detail),
              VELMORA_ERROR_NO_ANSWER);
    EXPECT_NE(std::string(detail.message).find("no reader answered"), std::string::npos)
        << detail.message;
}

}  // namespace
}  // namespace velmora::reader
