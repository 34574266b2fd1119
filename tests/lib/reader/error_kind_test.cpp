// Error kinds: from what a failing exchange found, and end to end from the simulated
// reader's fault rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <velmora/reader.h>

#include "codecs/failure/failure_line.h"
#include "reader/error_kind.h"

namespace velmora::reader {
namespace {

struct KindCase {
    int result;
    // Splits one result code into different kinds: without a sent command, 0x30 means the send
    // failed and 0xFF a refused parameter; with one sent, 0x30 means a silent or partial answer
    // and 0xFF the reader's own status.
    bool sent;
    // Tells silence from a partial answer: with 0x30 and a sent command, 0 bytes gives NO_ANSWER
    // and 3 bytes gives INCOMPLETE.
    std::uint32_t bytes;
    // Wins over silence: 0x30 with a sent command and 0 bytes is LINK_CLOSED when this is set,
    // NO_ANSWER when not.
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
        // Checked in both directions: the word must appear when true and be absent when false, so
        // advice for 0x03 or 0x0B that mentions a password fails.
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

// What happened carries the facts a caller cannot see (the time limit, the bytes that came, a
// look at them when they are text, the Status, the tag's error) and ends where the advice
// begins, so a caller can give its own advice after it.
TEST(ErrorKind, WhatHappenedHoldsTheFactsAndEndsAtTheAdvice) {
    struct Case {
        int result;
        std::uint32_t bytes;
        const char* received;  // the bytes that came (text), nullptr: none given
        // Three times in ms, as the cases use them: the limit for the first byte, the limit for
        // the whole answer, and the time spent. With no byte, {1000, 2000, 1001} says 1 s, and {0,
        // 2000, 2001} says 2 s, as a zero first limit falls back to the second. With some bytes
        // the time spent is shown, so 2004 gives 2.0 s.
        link::ReceiveWait wait;
        // 0xFFFFFFFF means the tag gave no error code; a 0xFC result then yields only the general
        // sentence with the status.
        std::uint32_t tagError;
        const char* what;
    };
    // In the quoted text the semicolon has to be blanked because "; " marks where the advice
    // begins; left in, it would end the sentence early. The 24 characters kept run from HTTP to
    // Requ, blanks included. The four bytes with 0xFF among them do not count as text, so that
    // case falls back to the wording for an incomplete answer.
    const Case cases[] = {
        {0x30, 0, nullptr, {1000, 2000, 1001}, 0xFFFFFFFFu, "no byte from the reader within 1 s"},
        {0x30, 0, nullptr, {1500, 7000, 1502}, 0xFFFFFFFFu, "no byte from the reader within 1.5 s"},
        {0x30, 0, nullptr, {0, 2000, 2001}, 0xFFFFFFFFu, "no byte from the reader within 2 s"},
        {0x30,
         5,
         nullptr,
         {1000, 2000, 2004},
         0xFFFFFFFFu,
         "incomplete answer after 2.0 s: 5 bytes came"},
        {0x30,
         1,
         nullptr,
         {1000, 2000, 2100},
         0xFFFFFFFFu,
         "incomplete answer after 2.1 s: 1 byte came"},
        // Text: quoted, its separator and quote characters blanked, "..." past 24 characters.
        {0x30,
         28,
         "HTTP/1.1 400; \"Bad\" Request\r\n\r\n",
         {1000, 2000, 2000},
         0xFFFFFFFFu,
         "28 bytes came that are not reader frames, text such as \"HTTP/1.1 400   Bad  "
         "Requ...\""},
        {0x30,
         4,
         "OK\r\n",
         {1000, 2000, 2000},
         0xFFFFFFFFu,
         "4 bytes came that are not reader frames, text such as \"OK  \""},
        {0x30,
         4,
         "\x0A\xFF\x21\x00",
         {1000, 2000, 2000},
         0xFFFFFFFFu,
         "incomplete answer after 2.0 s: 4 bytes came"},
        {0x31, 6, nullptr, {}, 0xFFFFFFFFu, "the reader's answer failed its CRC check"},
        {0xEE, 6, nullptr, {}, 0xFFFFFFFFu, "the answer was for another command"},
        {0xFE, 6, nullptr, {}, 0xFFFFFFFFu, "the reader does not know this command (status 0xFE)"},
        {0xFD,
         6,
         nullptr,
         {},
         0xFFFFFFFFu,
         "the reader did not accept the command's length (status 0xFD)"},
        {0xFF, 6, nullptr, {}, 0xFFFFFFFFu, "the reader refused a parameter value (status 0xFF)"},
        {0x05, 6, nullptr, {}, 0xFFFFFFFFu, "the reader answered with status 0x05"},
        {0xFB, 6, nullptr, {}, 0xFFFFFFFFu, "no tag answered (status 0xFB)"},
        {0xFC,
         7,
         nullptr,
         {},
         0x02,
         "the tag refused: insufficient privileges: wrong or missing access password (tag "
         "error 0x02, status 0xFC)"},
        {0xFC,
         7,
         nullptr,
         {},
         0x04,
         "the tag refused: memory locked (tag error 0x04, status 0xFC)"},
        {0xFC, 6, nullptr, {}, 0xFFFFFFFFu, "the tag reported an error (status 0xFC)"},
    };
    for (const Case& c : cases) {
        Failure failure;
        failure.result = c.result;
        failure.sent = true;
        failure.bytesReceived = c.bytes;
        // The bytes are copied with their terminator when they fit, and cut to the buffer when
        // not. For the case ending in 0x00 that terminator is the fourth byte itself: strlen stops
        // at 3, and adding 1 copies 4.
        if (c.received != nullptr) {
            std::memcpy(failure.receivedStart, c.received,
                        std::min(std::strlen(c.received) + 1, sizeof failure.receivedStart));
        }
        failure.wait = c.wait;
        failure.tagError = c.tagError;
        failure.command = 0x21;
        velmora_error_detail detail{};
        Describe(failure, &detail);
        const std::string message = detail.message;
        // WhatHappened takes the message apart again, dropping the command prefix and the advice.
        // The second check pins the layout: rfind with position 0 can match only at the start of
        // the message.
        EXPECT_EQ(failure_line::WhatHappened(message), c.what) << message;
        // "command 0x21: " + what happened + "; " + what to try.
        EXPECT_EQ(message.rfind(std::string("command 0x21: ") + c.what + "; ", 0), 0u) << message;
    }
}

TEST(ErrorKind, AMessageWithoutCommandOrAdviceIsAllWhatHappened) {
    EXPECT_EQ(failure_line::WhatHappened("the watch was stopped"), "the watch was stopped");
    // With one hex digit this is not taken for the command prefix, which has two as in 0x21, so
    // the text is kept whole.
    EXPECT_EQ(failure_line::WhatHappened("command 0x2: short"), "command 0x2: short");
    EXPECT_EQ(failure_line::WhatHappened("the link is closed or lost; velmora_reconnect()"),
              "the link is closed or lost");
}

TEST(ErrorKind, EveryKindHasAText) {
    // Counts upward from VELMORA_ERROR_TIMEOUT to VELMORA_SUCCESS, so it covers every kind only
    // while those two are the ends of an unbroken range. A new code below TIMEOUT needs the start
    // moved, and -99 has to stay unused.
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
    // -1 when the failure holds no status from the reader, as for silence, a bad CRC or a
    // parameter refused before sending.
    int readerStatus;
    int tagError;
    bool someBytes;
};

class SimFaultKinds : public ::testing::TestWithParam<SimFault> {};

// Fills epc from pairs of hex digits: 24 digits give a length of 12, and the pair at 2 * i becomes
// byte i. The string needs an even number of digits whose bytes fit epc; std::stoi throws on a
// pair that holds no number.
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
    // The open succeeds in spite of a fault in the URI, because the rules name command 0x02 while
    // the open identifies the reader with 0x21.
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

// Each row becomes a test of its own, named by the lambda, so the names must be unique and hold
// only letters, digits and underscores. The rows silent and closed differ only in the word close,
// which turns NO_ANSWER into LINK_CLOSED. The row bad_bank needs no fault: bank 9 is refused
// before anything is sent, hence no status and no bytes.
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

    // An unknown option, an option that does not fit the in-process simulator, an unknown fault
    // word and a tag file that does not exist all count as URI errors, whereas the missing serial
    // device above gives NOT_FOUND.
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
    // The fault names 0x21, the request the open itself sends, so the silence surfaces as a failed
    // open rather than on a later call.
    EXPECT_NE(std::string(detail.message).find("no reader answered"), std::string::npos)
        << detail.message;
}

}  // namespace
}  // namespace velmora::reader
