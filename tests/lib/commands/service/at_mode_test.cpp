// AT mode and the transparent pass-through: framed requests, answers picked out of other
// bytes on the serial line, serial links only.
#include <velmora.h>

#include <gtest/gtest.h>

#include <array>

#include "link/exchange_state.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

// Modem chatter ahead of the answer, zeros and a 0x05 included, so that neither search
// can stop on it.
const Bytes kChatter = FromHex("41 54 0D 0A 05 00 4F 4B 00 00 0D 0A");

class AtMode : public ScriptedSerialTest {
  protected:
    int Transparent(std::uint8_t leading, const Bytes& payload) {
        Bytes copy = payload;
        return TransparentCMD(&address, leading, static_cast<unsigned char>(copy.size()),
                              copy.data(), &answerLength, answer.data(), kPort);
    }

    unsigned char address = 0x01;
    unsigned char answerLength = 0xCC;
    std::array<unsigned char, 250> answer = Filled();

    static std::array<unsigned char, 250> Filled() {
        std::array<unsigned char, 250> a;
        a.fill(0xCC);
        return a;
    }
};

TEST_F(AtMode, ChangeAtModeFindsItsAnswerAfterOtherBytes) {
    reader.AnswerNextWriteInChunks({kChatter, Response(0x07, 0x4D, 0)}, {20, 300});
    EXPECT_EQ(ChangeATMode(&address, 0x01, kPort), 0);
    EXPECT_EQ(Hex(Sent()), Hex(Request(0x01, 0x4D, {0x01})));
    EXPECT_EQ(Sent().size(), 6u);
    EXPECT_EQ(address, 0x07);
}

TEST_F(AtMode, ChangeAtModeChecksItsAnswer) {
    Bytes bad_crc = Response(0x07, 0x4D, 0);
    bad_crc[5] ^= 0x01;
    const struct {
        const char* what;
        Bytes answer;
        int result;
    } cases[] = {
        {"status", Join({kChatter, Response(0x07, 0x4D, 0x11)}), 0x11},
        {"bad CRC", Join({kChatter, bad_crc}), 0x31},
        {"other reCmd", Response(0x07, 0x4E, 0), 0xEE},
        // The answer is not the last thing received: passed over until the time limit.
        {"answer not at the end", Join({Response(0x07, 0x4D, 0), {0x0D}}), 0x30},
        {"silence", {}, 0x30},
    };
    for (const auto& c : cases) {
        if (!c.answer.empty()) reader.AnswerNextWrite(c.answer);
        EXPECT_EQ(ChangeATMode(&address, 0x00, kPort), c.result) << c.what;
        EXPECT_EQ(address, 0x01) << c.what;
    }
}

TEST_F(AtMode, SelectorIsSetAfterTheSendAndKept) {
    std::vector<std::int32_t> at_send;
    reader.RespondWith([&](const Bytes& written) {
        at_send.push_back(link::Exchange().atReceiveMode);
        return written[2] == 0x4D ? Response(0x07, 0x4D, 0) : Response(0x07, 0x4E, 0);
    });
    link::Exchange().atReceiveMode = 7;
    ASSERT_EQ(ChangeATMode(&address, 0x01, kPort), 0);
    EXPECT_EQ(link::Exchange().atReceiveMode, 1);
    ASSERT_EQ(Transparent(0x00, {}), 0);
    EXPECT_EQ(link::Exchange().atReceiveMode, 2);
    EXPECT_EQ(at_send, (std::vector<std::int32_t>{7, 1}));
}

TEST_F(AtMode, TransparentCopiesTheAnswerData) {
    const Bytes payload = {0x10, 0x20, 0x30};
    reader.AnswerNextWriteInChunks({kChatter, Response(0x07, 0x4E, 0, {0xA1, 0xA2, 0xA3, 0xA4})},
                                   {10, 50});
    EXPECT_EQ(Transparent(0x99, payload), 0);
    EXPECT_EQ(Hex(Sent()), Hex(Request(0x01, 0x4E, {0x99, 0x10, 0x20, 0x30})));
    EXPECT_EQ(answerLength, 4);
    EXPECT_EQ(Hex(Bytes(answer.begin(), answer.begin() + 5)), "A1 A2 A3 A4 CC");
    EXPECT_EQ(address, 0x01);  // never written back
}

TEST_F(AtMode, TransparentWithoutPayloadOrAnswerData) {
    reader.AnswerNextWrite(Response(0x07, 0x4E, 0));
    EXPECT_EQ(TransparentCMD(&address, 0x42, 0, nullptr, &answerLength, answer.data(), kPort), 0);
    EXPECT_EQ(Hex(Sent()), Hex(Request(0x01, 0x4E, {0x42})));
    EXPECT_EQ(Sent()[0], 0x05);
    EXPECT_EQ(answerLength, 0);
    EXPECT_EQ(answer, Filled());
}

TEST_F(AtMode, TransparentFailuresWriteNothing) {
    Bytes bad_crc = Response(0x07, 0x4E, 0, {0x01});
    bad_crc.back() ^= 0x01;
    const struct {
        const char* what;
        Bytes answer;
        int result;
    } cases[] = {
        // Only a Status 0 answer is recognised; any other runs into the time limit.
        {"non-zero status", Response(0x07, 0x4E, 0x11, {0x01}), 0x30},
        {"bad CRC", bad_crc, 0x31},
        {"other reCmd", Response(0x07, 0x4D, 0, {0x01}), 0xEE},
    };
    for (const auto& c : cases) {
        reader.AnswerNextWrite(c.answer);
        EXPECT_EQ(Transparent(0x00, {0x01}), c.result) << c.what;
        EXPECT_EQ(answerLength, 0xCC) << c.what;
        EXPECT_EQ(answer, Filled()) << c.what;
    }
}

TEST_F(AtMode, PayloadUpTo250BytesFitsTheFrame) {
    Bytes payload(250);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    reader.AnswerNextWrite(Response(0x07, 0x4E, 0, {0x5A}));
    EXPECT_EQ(Transparent(0x01, payload), 0);
    const Bytes data = Join({{0x01}, payload});
    EXPECT_EQ(Sent().size(), 256u);
    EXPECT_EQ(Sent()[0], 0xFF);
    EXPECT_EQ(Hex(Sent()), Hex(Request(0x01, 0x4E, data)));
    EXPECT_EQ(answerLength, 1);
}

TEST_F(AtMode, PayloadPast250BytesIsRefusedBeforeSending) {
    for (std::size_t length : {251u, 255u}) {
        EXPECT_EQ(Transparent(0x01, Bytes(length, 0xAB)), 0xFF) << length;
    }
    EXPECT_TRUE(reader.writes().empty());
    EXPECT_EQ(answerLength, 0xCC);
}

TEST_F(AtMode, OtherLinksAreRefusedByTheReceive) {
    // A TCP-range or USB-range handle, and a serial port that is not open: the AT receive
    // serves open serial links only.
    for (int handle : {1024, 4001, 256, 4}) {
        EXPECT_EQ(ChangeATMode(&address, 0x01, handle), 0x37) << handle;
        unsigned char payload[] = {0x01};
        EXPECT_EQ(TransparentCMD(&address, 0x00, 1, payload, &answerLength, answer.data(), handle),
                  0x37)
            << handle;
        EXPECT_EQ(address, 0x01);
        EXPECT_EQ(answerLength, 0xCC);
    }
    EXPECT_TRUE(reader.writes().empty());
}

}  // namespace
}  // namespace velmora::testing
