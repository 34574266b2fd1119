// The command transaction, seen through GetReaderInformation and a few synthetic commands:
// request layout, the order of the checks, what is written when, and the refusals.
#include <velmora.h>

#include <gtest/gtest.h>

#include <array>

#include "link/exchange_state.h"
#include "link/transaction.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

// Exercises the path of one command: build the request, send, receive, check CRC, then reply
// command, then Status, and only after that write the outputs. This struct holds the outputs of
// GetReaderInformation, preset to recognisable values, so a test can tell an untouched output from
// a written one. Later tests call link::Transact directly with their own command descriptions to
// reach rules that this one command does not show. All of them share the exchange state, where the
// receive buffer, scan time and scan flag live.
struct Identity {
    unsigned char address = 0xFF;
    unsigned short version = 0xBEEF;
    std::array<unsigned char, 10> bytes{};  // Data[2] to Data[11]

    // Refills just the byte array; address and version keep what the caller or an earlier read
    // left there. The address goes into the request as well as coming back.
    int Read(int handle) {
        bytes.fill(0xEE);
        auto& b = bytes;
        return GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                                    &b[6], &b[7], &b[8], &b[9], handle);
    }
};

// From Data[2] on, each value equals its own index, so two swapped outputs would show. Data[7] is
// the exception: it is the scan time, 20. The first two bytes are the version.
const Bytes kIdentityData = {0x34, 0x12, 2, 3, 4, 5, 6, 20, 8, 9, 10, 11};

class TransactionTest : public ScriptedSerialTest {};

TEST_F(TransactionTest, GetReaderInformationUnpacksEveryField) {
    reader.AnswerNextWrite(Response(0x07, 0x21, 0x00, kIdentityData));
    Identity id;
    ASSERT_EQ(id.Read(kPort), 0);
    EXPECT_EQ(Sent(), FromHex("04 FF 21 19 95"));
    EXPECT_EQ(id.address, 0x07);
    // Looks at the bytes in memory instead of the number, so the expectation does not depend on
    // the byte order of the machine.
    const auto* version_bytes = reinterpret_cast<const unsigned char*>(&id.version);
    EXPECT_EQ(version_bytes[0], 0x34);  // Data[0] in the lower-addressed byte
    EXPECT_EQ(version_bytes[1], 0x12);
    EXPECT_EQ(id.bytes, (std::array<unsigned char, 10>{2, 3, 4, 5, 6, 20, 8, 9, 10, 11}));
    EXPECT_EQ(link::Exchange().scanTime, 20);
}

TEST_F(TransactionTest, StoredScanTimeDrivesTheNextRaisedReceive) {
    reader.AnswerNextWrite(Response(0x00, 0x21, 0x00, kIdentityData));  // scan time 20
    Identity id;
    ASSERT_EQ(id.Read(kPort), 0);
    // Raised by hand, as no command is running that would do it; the receive then takes its limit
    // from the stored scan time.
    link::Exchange().scanTimeFlag = 1;
    // 0x30 announces 49 bytes, so this one byte can never complete a frame, but it does count as
    // data.
    reader.AnswerNextWrite({0x30});  // one stray byte, then silence
    unsigned char request[1] = {0};
    ASSERT_EQ(SendDataToPort(request, 1, kPort), 0);
    int count = 0;
    const std::uint32_t start = platform.now;
    EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, kPort), VELMORA_ERR_COMM);
    // The limit of 3000 ms must be passed, hence the extra millisecond.
    EXPECT_EQ(platform.now - start, 3001u);  // 20 x 100 ms + 1000 ms
}

TEST_F(TransactionTest, ChecksRunInOrderAndWriteNothingOnFailure) {
    struct Case {
        const char* name;
        Bytes answer;
        int expected;
    };
    Bytes bad_crc_wrong_cmd = Response(0x05, 0x22, 0x00, kIdentityData);
    // One flipped bit in the last byte breaks the CRC, while the reply command is wrong as well;
    // the returned code shows which check ran first.
    bad_crc_wrong_cmd.back() ^= 0x01;
    const Case cases[] = {
        {"bad CRC and wrong reCmd: the CRC counts first", bad_crc_wrong_cmd, VELMORA_ERR_CRC},
        {"wrong reCmd with Status 0", Response(0x05, 0x22, 0x00, kIdentityData),
         VELMORA_ERR_CMD_MISMATCH},
        {"reader Status passed through", Response(0x05, 0x21, 0xFB, kIdentityData), 0xFB},
        {"no answer", {}, VELMORA_ERR_COMM},
    };
    for (const Case& c : cases) {
        // For the case without an answer nothing is queued, and the receive times out.
        if (!c.answer.empty()) reader.AnswerNextWrite(c.answer);
        Identity id;
        id.address = 0x42;
        // Neither 99 nor the address 0x42 occurs in the answers, which carry 20 and 0x05, so any
        // early write would be noticed.
        link::Exchange().scanTime = 99;
        EXPECT_EQ(id.Read(kPort), c.expected) << c.name;
        EXPECT_EQ(id.address, 0x42) << c.name;
        EXPECT_EQ(id.version, 0xBEEF) << c.name;
        EXPECT_EQ(id.bytes[0], 0xEE) << c.name;
        EXPECT_EQ(link::Exchange().scanTime, 99) << c.name;
    }
}

TEST_F(TransactionTest, NullOutputsAreRefusedBeforeSending) {
    Identity id;
    auto& b = id.bytes;
    // One null in the middle of the list is enough; the other pointers are valid.
    EXPECT_EQ(GetReaderInformation(&id.address, &id.version, &b[0], &b[1], &b[2], &b[3], &b[4],
                                   nullptr, &b[6], &b[7], &b[8], &b[9], kPort),
              VELMORA_ERR_PARAMETER);
    EXPECT_EQ(GetReaderInformation(nullptr, &id.version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                                   &b[6], &b[7], &b[8], &b[9], kPort),
              VELMORA_ERR_PARAMETER);
    EXPECT_TRUE(reader.writes().empty());
}

// The runner itself, with command descriptions no exported function has.
TEST_F(TransactionTest, RequestLayoutClearsRxBufferAndHandlesTheScanFlag) {
    static constexpr link::Command kRaised{
        .code = 0x55, .scanTime = link::ScanTime::Raised, .clearBytes = 6000};
    // The last of the 6000 bytes to clear is marked, so a clear that stops short would be caught.
    link::Exchange().rx[5999] = 0x77;
    link::Exchange().scanTimeFlag = 0;
    // This callback runs between send and receive, the one moment when the raised flag and the
    // cleared buffer can be observed.
    reader.RespondWith([](const Bytes&) {
        // While the answer is awaited the flag is raised.
        EXPECT_EQ(link::Exchange().scanTimeFlag, 1);
        EXPECT_EQ(link::Exchange().rx[5999], 0);
        return Response(0x00, 0x55, 0x00);
    });
    unsigned char address = 0x09;
    const std::uint8_t password[4] = {1, 2, 3, 4};
    EXPECT_EQ(link::Transact(kRaised, &address, link::TableContext(kPort),
                             link::Request{}.Byte(0xAB).Secret(password, 4).U16Le(0x1234)),
              0);
    // Data follows in the order of the builder calls, and U16Le puts the low byte first: 0x1234
    // goes out as 34 12.
    EXPECT_EQ(Sent(), Request(0x09, 0x55, {0xAB, 1, 2, 3, 4, 0x34, 0x12}));
    // The flag must be lowered again, or the next receive would still use the scan-time limit.
    EXPECT_EQ(link::Exchange().scanTimeFlag, 0);
    EXPECT_EQ(address, 0x00);  // written back on success by default
}

TEST_F(TransactionTest, RequestsThatCannotBeAFrameAreRefused) {
    static constexpr link::Command kAny{.code = 0x03};
    unsigned char address = 0;
    const Bytes big(252, 0);
    EXPECT_EQ(link::Transact(kAny, &address, link::TableContext(kPort),
                             link::Request{}.Bytes(big.data(), 251)),
              VELMORA_ERR_COMM);  // 251 Data bytes fit (Len 255); silence follows
    // Len counts address, command, data and CRC: 1 + 1 + 251 + 2 = 255, and the Len byte itself
    // makes 256. One more data byte would need Len 256, which does not fit in a byte.
    EXPECT_EQ(reader.LastWrite().size(), 256u);
    EXPECT_EQ(reader.LastWrite()[0], 0xFF);
    const std::size_t writes = reader.writes().size();
    EXPECT_EQ(link::Transact(kAny, &address, link::TableContext(kPort),
                             link::Request{}.Bytes(big.data(), 252)),
              VELMORA_ERR_PARAMETER);
    // The builder cannot return an error in mid-chain, so a null source with a non-zero length is
    // reported by Transact.
    EXPECT_EQ(link::Transact(kAny, &address, link::TableContext(kPort),
                             link::Request{}.Byte(1).Bytes(nullptr, 4)),
              VELMORA_ERR_PARAMETER);
    // Unchanged count: both requests were refused before anything was sent.
    EXPECT_EQ(reader.writes().size(), writes);
}

TEST_F(TransactionTest, TagErrorRuleAndAddressWriteBackVariants) {
    static constexpr link::Command kTag{.code = 0x02, .status = link::StatusRule::TagError};
    static constexpr link::Command kAlways{.code = 0x22,
                                           .addressBack = link::AddressBack::AfterChecks};
    unsigned char address = 0xFF;
    // Differs from the tag's 0x0B and from the 0xFFFFFFFF that success writes, so each change can
    // be told apart.
    std::uint32_t error = 7;
    reader.AnswerNextWrite(Response(0x01, 0x02, 0xFC, {0x0B}));
    EXPECT_EQ(link::Transact(kTag, &address, link::TableContext(kPort), link::Request{}, &error),
              0xFC);
    EXPECT_EQ(error, 0x0Bu);
    // Under the default rule a Status other than 0 leaves the address alone, even though the
    // answer passed its checks.
    EXPECT_EQ(address, 0xFF);
    reader.AnswerNextWrite(Response(0x01, 0x02, 0x00));
    EXPECT_EQ(link::Transact(kTag, &address, link::TableContext(kPort), link::Request{}, &error),
              0);
    EXPECT_EQ(error, 0xFFFFFFFFu);
    EXPECT_EQ(address, 0x01);
    reader.AnswerNextWrite(Response(0x02, 0x02, 0x05));
    EXPECT_EQ(link::Transact(kTag, &address, link::TableContext(kPort), link::Request{}, &error),
              0x05);
    EXPECT_EQ(error, 0xFFFFFFFFu);  // other Status: untouched
    reader.AnswerNextWrite(Response(0x03, 0x22, 0x05));
    EXPECT_EQ(link::Transact(kAlways, &address, link::TableContext(kPort), link::Request{}), 0x05);
    EXPECT_EQ(address, 0x03);  // written back whatever the Status
}

}  // namespace
}  // namespace velmora::testing
