// The tag-access reply rule shared by every Gen2 command with an error code, and what each
// command takes out of a successful answer.
#include <velmora.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "link/exchange_state.h"
#include "link/link_table.h"
#include "tests/lib/commands/gen2/samples.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing::gen2 {
namespace {

// Checks the reply handling that the Gen2 tag-access calls have in common by running one table of
// calls through the same parameterized tests. Each row hides a call's own arguments behind a
// function taking just the address and the error code, so a test can script an answer, make the
// call and compare what came back. The separate tests after it cover what differs between
// commands: how much data is copied, which data byte is handed out, and what the frame log masks.
// An answer has to be scripted before the call, because the call sends and receives in one go.
constexpr int kPort = 3;  // the port ScriptedSerialTest opens
// A recognisable start value for the error code: it differs from 0xFFFFFFFF, which success writes,
// and from any zero-extended status byte, so an unwanted write shows up.
constexpr unsigned int kUntouched = 0x12345678;

unsigned char g_buffer[300];
// Takes the one-byte result of the CheckPrivacy and GetMonzaWorkParameter rows. The shared tests
// never look at it; the dedicated tests below use their own variables.
unsigned char g_byte;

// One command as the shared tests see it. The two flags record where commands legitimately differ,
// so a new command needs only a row and no new test.
struct TagAccessCase {
    const char* name;
    std::uint8_t cmd;
    bool addressBack;   // the reply's Adr is written back on success
    bool lowersBefore;  // the scan-time flag is lowered before sending, not only after
    std::function<int(unsigned char* address, unsigned int* error_code)> call;
};

const TagAccessCase kCases[] = {
    {"ReadData", 0x02, true, true,
     [](auto a, auto e) {
         // After the EPC come its word count 2, bank 3, word address 0 and one word to read.
         return ReadData_G2(a, Epc(), 2, 3, 0, 1, Pwd(), 0, MaskAdr(), 0, Mask(), g_buffer, e,
                            kPort);
     }},
    {"WriteData", 0x03, true, false,
     [](auto a, auto e) {
         // The order differs from ReadData: here the number of words to write (1) comes before the
         // EPC word count (2), followed by bank 3 and word address 0.
         return WriteData_G2(a, Epc(), 1, 2, 3, 0, Words(), Pwd(), 0, MaskAdr(), 0, Mask(), e,
                             kPort);
     }},
    {"WriteEpc", 0x04, false, true,
     [](auto a, auto e) { return WriteEPC_G2(a, Pwd(), Epc(), 6, e, kPort); }},
    {"KillTag", 0x05, false, true,
     [](auto a, auto e) {
         return KillTag_G2(a, Epc(), 6, Pwd(), 0, MaskAdr(), 0, Mask(), e, kPort);
     }},
    {"Lock", 0x06, false, true,
     [](auto a, auto e) {
         return Lock_G2(a, Epc(), 6, 1, 2, Pwd(), 0, MaskAdr(), 0, Mask(), e, kPort);
     }},
    {"BlockErase", 0x07, false, true,
     [](auto a, auto e) {
         // Passes a null EPC with 255 in place of a word count, plus an 8-bit mask, so the shared
         // rule also runs over a request that selects by mask.
         return BlockErase_G2(a, nullptr, 255, 3, 0, 1, Pwd(), 1, MaskAdr(), 8, Mask(), e, kPort);
     }},
    {"SetPrivacyByEpc", 0x08, false, true,
     [](auto a, auto e) {
         return SetPrivacyByEPC_G2(a, Epc(), 6, Pwd(), 0, MaskAdr(), 0, Mask(), e, kPort);
     }},
    {"SetPrivacyWithoutEpc", 0x09, false, true,
     [](auto a, auto e) { return SetPrivacyWithoutEPC_G2(a, Pwd(), e, kPort); }},
    {"ResetPrivacy", 0x0A, false, true,
     [](auto a, auto e) { return ResetPrivacy_G2(a, Pwd(), e, kPort); }},
    {"CheckPrivacy", 0x0B, false, true,
     [](auto a, auto e) { return CheckPrivacy_G2(a, &g_byte, e, kPort); }},
    {"EasConfigure", 0x0C, true, true,
     [](auto a, auto e) {
         return EASConfigure_G2(a, Epc(), 6, Pwd(), 1, 0, MaskAdr(), 0, Mask(), e, kPort);
     }},
    {"EasAlarm", 0x0D, true, true, [](auto a, auto e) { return EASAlarm_G2(a, e, kPort); }},
    {"BlockLock", 0x0E, false, true,
     [](auto a, auto e) {
         return BlockLock_G2(a, Epc(), 6, Pwd(), 1, 0, MaskAdr(), 0, Mask(), e, kPort);
     }},
    {"BlockWrite", 0x10, true, false,
     [](auto a, auto e) {
         return BlockWrite_G2(a, Epc(), 1, 2, 3, 0, Words(), Pwd(), 0, MaskAdr(), 0, Mask(), e,
                              kPort);
     }},
    {"GetMonzaWorkParameter", 0x11, true, true,
     [](auto a, auto e) {
         return GetMonza4QTWorkParamter_G2(a, Epc(), 6, Pwd(), 0, MaskAdr(), 0, Mask(), &g_byte, e,
                                           kPort);
     }},
    {"SetMonzaWorkParameter", 0x12, true, false,
     [](auto a, auto e) {
         return SetMonza4QTWorkParamter_G2(a, Epc(), 6, 0x40, Pwd(), 0, MaskAdr(), 0, Mask(), e,
                                           kPort);
     }},
    {"ExtReadData", 0x15, true, true,
     [](auto a, auto e) {
         return ExtReadData_G2(a, Epc(), 2, 3, kWordAddress.data(), 1, Pwd(), 0, MaskAdr(), 0,
                               Mask(), g_buffer, e, kPort);
     }},
    {"ExtWriteData", 0x16, true, false,
     [](auto a, auto e) {
         return ExtWriteData_G2(a, Epc(), 1, 2, 3, kWordAddress.data(), Words(), Pwd(), 0,
                                MaskAdr(), 0, Mask(), e, kPort);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TagAccessCase. Without it, a failing row would be printed as raw bytes.
void PrintTo(const TagAccessCase& c, std::ostream* os) {
    *os << c.name;
}

class TagAccessRule : public ScriptedSerialTest,
                      public ::testing::WithParamInterface<TagAccessCase> {
  protected:
    struct Outcome {
        int result;
        unsigned char address;
        unsigned int errorCode;
    };

    // Scripts the answer first, then calls with both outputs preset to known values. A field still
    // equal to its preset afterwards was not written by the call.
    Outcome Run(Bytes answer) {
        reader.AnswerNextWrite(std::move(answer));
        Outcome outcome{0, kAddress, kUntouched};
        outcome.result = GetParam().call(&outcome.address, &outcome.errorCode);
        return outcome;
    }
};

TEST_P(TagAccessRule, SuccessWritesMinusOneAndTheAddressWhereItIsWrittenBack) {
    // Two data bytes suit every row: they make up the single word the read rows ask for and
    // include data byte 1, which the Monza read needs.
    const Outcome outcome = Run(Response(kReplyAddress, GetParam().cmd, 0x00, {0x00, 0x40}));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.errorCode, 0xFFFFFFFFu);
    EXPECT_EQ(outcome.address, GetParam().addressBack ? kReplyAddress : kAddress);
}

TEST_P(TagAccessRule, StatusFcHandsOutTheTagsErrorCodeOnly) {
    const Outcome outcome = Run(Response(kReplyAddress, GetParam().cmd, 0xFC, {0xF0}));
    EXPECT_EQ(outcome.result, 0xFC);
    // Sign extension of 0xF0 would give 0xFFFFFFF0 instead.
    EXPECT_EQ(outcome.errorCode, 0xF0u);  // zero-extended
    EXPECT_EQ(outcome.address, kAddress);
}

TEST_P(TagAccessRule, FailuresWriteNothing) {
    Bytes bad_crc = Response(kReplyAddress, GetParam().cmd, 0x00, {0x00, 0x40});
    // Flips one bit in the last CRC byte and leaves the rest of the frame intact, so the checksum
    // is the sole reason for the failure.
    bad_crc.back() ^= 0x01;
    // Status 0x05 is passed through as the result, and its data byte 0x0B must not be taken for an
    // error code. The other results come from the library: 0x31 for the CRC, 0xEE for a foreign
    // command and 0x30 for silence. XOR with 0x80 turns 0x02 into 0x82, which no row uses.
    const struct {
        const char* what;
        Bytes answer;
        int result;
    } failures[] = {
        {"other status", Response(kReplyAddress, GetParam().cmd, 0x05, {0x0B}), 0x05},
        {"bad crc", bad_crc, 0x31},
        {"other command", Response(kReplyAddress, GetParam().cmd ^ 0x80, 0x00, {0x00}), 0xEE},
        {"no answer", {}, 0x30},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        const Outcome outcome = Run(failure.answer);
        EXPECT_EQ(outcome.result, failure.result);
        EXPECT_EQ(outcome.errorCode, kUntouched);
        EXPECT_EQ(outcome.address, kAddress);
    }
}

// With the flag raised (scan time 5 s), an answer that never completes is given up at
// B + 1000 ms: 2000 ms when the flag is lowered before sending, 6000 ms when it is lowered
// only after the receive. It is lowered afterwards in both cases.
TEST_P(TagAccessRule, ScanTimeFlagHandling) {
    // Scan time counts in units of 100 ms, so 50 stands for the 5 s that enter the longer limit:
    // 5000 + 1000 = 6000 ms.
    link::Exchange().scanTime = 50;
    link::Exchange().scanTimeFlag = 1;
    // Len 0x09 announces ten bytes in total, but two arrive, so the receive can end by timeout
    // alone.
    reader.AnswerNextWrite({0x09, 0x00});  // a frame that never completes
    const std::uint32_t start = platform.now;
    unsigned char address = kAddress;
    unsigned int error_code = kUntouched;
    EXPECT_EQ(GetParam().call(&address, &error_code), 0x30);
    // One millisecond more than the limit: the wait has to run through the full 2000 or 6000 ms
    // before it gives up.
    EXPECT_EQ(platform.now - start, GetParam().lowersBefore ? 2001u : 6001u);
    EXPECT_EQ(link::Exchange().scanTimeFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(Gen2, TagAccessRule, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TagAccessCase>& row) {
                             // GoogleTest requires these names to be unique and made of letters,
                             // digits and underscores, which limits what a row's name may contain.
                             return std::string(row.param.name);
                         });

using TagAccess = ScriptedSerialTest;

// Every Data byte, but never more than the words asked for; word count 0 takes them all.
TEST_F(TagAccess, ReadsCopyAtMostTheWordsAskedFor) {
    using ReadFn = std::function<int(unsigned char word_count, unsigned char* buffer)>;
    // Both reads are brought to one signature, with no EPC and no mask. Their order matters, since
    // the loop below picks the command code by index.
    const ReadFn reads[] = {
        [](unsigned char words, unsigned char* buffer) {
            unsigned char a = kAddress;
            unsigned int e = 0;
            return ReadData_G2(&a, nullptr, 0, 3, 0, words, Pwd(), 0, nullptr, 0, nullptr, buffer,
                               &e, kPort);
        },
        [](unsigned char words, unsigned char* buffer) {
            unsigned char a = kAddress;
            unsigned int e = 0;
            return ExtReadData_G2(&a, nullptr, 0, 3, kWordAddress.data(), words, Pwd(), 0, nullptr,
                                  0, nullptr, buffer, &e, kPort);
        },
    };
    // With 2 words asked and 6 bytes sent, 2 * 2 = 4 are copied; with 3 words asked and 4 bytes
    // sent, the answer is the limit and 4 are copied. 250 data bytes are the most a frame can
    // hold, as Len is then 250 + 5 = 255.
    const struct {
        unsigned char wordCount;
        std::size_t dataBytes;  // in the answer
        std::size_t copied;
    } rows[] = {{2, 6, 4}, {3, 4, 4}, {0, 10, 10}, {0, 0, 0}, {125, 250, 250}};
    for (std::size_t fn = 0; fn < 2; ++fn) {
        const std::uint8_t cmd = fn == 0 ? 0x02 : 0x15;
        for (const auto& row : rows) {
            SCOPED_TRACE(::testing::Message() << "cmd " << int(cmd) << " words "
                                              << int(row.wordCount) << " data " << row.dataBytes);
            const Bytes data = Counting(0x40, row.dataBytes);
            reader.AnswerNextWrite(Response(kReplyAddress, cmd, 0x00, data));
            unsigned char buffer[300];
            std::memset(buffer, 0xEE, sizeof buffer);
            ASSERT_EQ(reads[fn](row.wordCount, buffer), 0);
            EXPECT_EQ(Bytes(buffer, buffer + row.copied), First(data, row.copied));
            // The byte just past the copied part must keep its fill value, which catches a copy
            // that runs one byte too far. The largest index is 250, inside the 300-byte buffer.
            EXPECT_EQ(buffer[row.copied], 0xEE);
        }
    }
}

TEST_F(TagAccess, CheckPrivacyStateOnSuccessOnly) {
    unsigned char address = kAddress;
    unsigned int error_code = 0;
    unsigned char state = 0x77;
    // The data byte 0x03 belongs to the error code under this status, so state must keep 0x77.
    reader.AnswerNextWrite(Response(kReplyAddress, 0x0B, 0xFC, {0x03}));
    EXPECT_EQ(CheckPrivacy_G2(&address, &state, &error_code, kPort), 0xFC);
    EXPECT_EQ(state, 0x77);
    reader.AnswerNextWrite(Response(kReplyAddress, 0x0B, 0x00, {0x01}));
    EXPECT_EQ(CheckPrivacy_G2(&address, &state, &error_code, kPort), 0);
    EXPECT_EQ(state, 0x01);
    EXPECT_EQ(address, kAddress);
}

TEST_F(TagAccess, MonzaWorkParameterIsDataByteOne) {
    unsigned char address = kAddress;
    unsigned int error_code = 0;
    unsigned char work = 0;
    // The two bytes differ in each answer, so handing out byte 0 would fail: the expected values
    // are 0x40 and then 0x34.
    for (const Bytes& data : {Bytes{0x00, 0x40}, Bytes{0x12, 0x34}}) {
        reader.AnswerNextWrite(Response(kReplyAddress, 0x11, 0x00, data));
        EXPECT_EQ(GetMonza4QTWorkParamter_G2(&address, Epc(), 6, Pwd(), 0, nullptr, 0, nullptr,
                                             &work, &error_code, kPort),
                  0);
        EXPECT_EQ(work, data[1]);
    }
}

TEST_F(TagAccess, CustomFunctionTreatsFcAsAnyStatus) {
    unsigned char address = kAddress;
    unsigned char value = 0x9C;
    // This call has no error-code parameter, so 0xFC comes back as a plain status and its data
    // byte is dropped. On success the data byte replaces value and the reply's address is written
    // back.
    reader.AnswerNextWrite(Response(kReplyAddress, 0x3A, 0xFC, {0x01}));
    EXPECT_EQ(SetTagCustomFunction(&address, &value, kPort), 0xFC);
    EXPECT_EQ(value, 0x9C);
    EXPECT_EQ(address, kAddress);
    reader.AnswerNextWrite(Response(kReplyAddress, 0x3A, 0x00, {0x5E}));
    EXPECT_EQ(SetTagCustomFunction(&address, &value, kPort), 0);
    EXPECT_EQ(value, 0x5E);
    EXPECT_EQ(address, kReplyAddress);
}

// The frame log never shows passwords, nor the data of a write to the password bank.
TEST_F(TagAccess, FrameLogMasksPasswordsAndPasswordBankData) {
    link::Links().logFlag[kPort] = 1;
    // Sends a two-word write and returns the request as logged. No answer is scripted and the
    // result is ignored, because the outgoing frame alone matters. Clearing the files first keeps
    // the previous call's log out of the search.
    const auto logged_request = [&](unsigned char bank) {
        platform.files.clear();
        unsigned char address = kAddress;
        unsigned int error_code = 0;
        WriteData_G2(&address, nullptr, 2, 0, bank, 0x02, Words(), Pwd(), 0, nullptr, 0, nullptr,
                     &error_code, kPort);
        for (const auto& [name, text] : platform.files) {
            const auto at = text.find("W ; ");
            if (at != std::string::npos)
                return text.substr(at + 4, text.find(" ;", at + 4) - at - 4);
        }
        // No logged request was found; the empty text then fails the comparison.
        return std::string();
    };
    // Len Adr Cmd W E bank address, four data bytes, four password bytes, CRC.
    const auto expected = [](unsigned char bank, std::size_t first_masked) {
        std::string text =
            Hex(Request(kAddress, 0x03, Join({{2, 0, bank, 2}, First(kWords, 4), kPassword})));
        // Each byte takes three characters in the text, two digits and a separator, so byte 7
        // starts at 21. Masking stops before byte 15, where the CRC begins, so the CRC stays
        // readable.
        for (std::size_t i = first_masked; i < 15; ++i)
            text.replace(3 * i, 2, "**");
        return text;
    };
    // Bytes 7 to 10 hold the data and 11 to 14 the password. Bank 0 masks both, bank 3 the
    // password alone.
    EXPECT_EQ(logged_request(0), expected(0, 7));
    EXPECT_EQ(logged_request(3), expected(3, 11));
}

}  // namespace
}  // namespace velmora::testing::gen2
