// The real serial path on a pseudo-terminal: open, configure, identify, exchange, close,
// open again, and the time limits in real time.
#include <velmora.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>

#include "link/exchange_state.h"
#include "tests/support/link_fixture.h"
#include "tests/support/pty_reader.h"

namespace velmora::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Runs on the steady clock, so a change of the system time cannot disturb a measurement. The cast
// cuts off fractions: 2000.9 ms is reported as 2000.
long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Answers identification as a reader at address 0x00, and echoes other commands with
// Status 0.
Bytes PlainReader(const Bytes& request) {
    // The command code is the third byte, after Len and address. An empty result means that the
    // reader stays silent.
    if (request.size() < 3) return {};
    if (request[2] == 0x21) return IdentificationAnswer(0x00, 12);
    return Response(0x00, request[2], 0x00);
}

// These tests use the real operating system, so their waits take real time and upper bounds need
// slack for a busy machine. Address and handle are members because an open fills them and the
// following exchange passes them on.
class SerialPtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLibraryState();
        // Keeps the tests off real devices of the machine: a port that a test does not bind itself
        // fails to open, which matters most for the automatic search.
        for (int port = 1; port <= 12; ++port)
            SetComPortDevice(port, "/nonexistent/velmora");
    }
    void TearDown() override { ResetLibraryState(); }

    unsigned char address = 0xFF;
    int handle = 0;
};

TEST_F(SerialPtyTest, OpenIdentifyExchangeCloseAndOpenAgain) {
    PtyReader reader(PlainReader);
    ASSERT_EQ(SetComPortDevice(4, reader.path().c_str()), 0);
    ASSERT_EQ(OpenComPort(4, &address, VELMORA_BAUD_115200, &handle), 0);
    EXPECT_EQ(handle, 4);
    EXPECT_EQ(address, 0x00);
    EXPECT_EQ(link::Exchange().scanTime, 12);
    // An ASSERT, because calling front() on an empty vector is undefined.
    ASSERT_FALSE(reader.requests().empty());
    EXPECT_EQ(reader.requests().front(), FromHex("04 FF 21 19 95"));

    std::array<unsigned char, 10> b{};
    unsigned short version = 0;
    // Repeated on one open port, so bytes left over from one exchange would spoil a later one.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                                       &b[6], &b[7], &b[8], &b[9], handle),
                  0);
    }
    // b[5] is Data[7], the scan time of 12 that PlainReader sends.
    EXPECT_EQ(b[5], 12);

    EXPECT_EQ(OpenComPort(4, &address, VELMORA_BAUD_115200, &handle), VELMORA_ERR_ALREADY_OPEN);
    ASSERT_EQ(CloseSpecComPort(4), 0);
    EXPECT_EQ(GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                                   &b[6], &b[7], &b[8], &b[9], 4),
              VELMORA_ERR_INVALID_HANDLE);
    // Another rate than the first time; the close must have released both the slot and the
    // terminal for this to succeed.
    ASSERT_EQ(OpenComPort(4, &address, VELMORA_BAUD_9600, &handle), 0);
    ASSERT_EQ(CloseComPort(), 0);
}

TEST_F(SerialPtyTest, DeviceHeldByAnotherLinkIsNotOpenedTwice) {
    PtyReader reader(PlainReader);
    ASSERT_EQ(SetComPortDevice(4, reader.path().c_str()), 0);
    ASSERT_EQ(SetComPortDevice(5, reader.path().c_str()), 0);
    ASSERT_EQ(OpenComPort(4, &address, VELMORA_BAUD_57600, &handle), 0);
    int second = 0;
    // Slot 5 is free, so the answer is not the already-open code: it is the device itself that
    // cannot be opened a second time.
    EXPECT_EQ(OpenComPort(5, &address, VELMORA_BAUD_57600, &second), VELMORA_ERR_COMM);
    EXPECT_EQ(second, -1);
}

TEST_F(SerialPtyTest, AutoOpenFindsTheOneLivePort) {
    PtyReader silent([](const Bytes&) { return Bytes{}; });
    PtyReader live(PlainReader);
    // The silent port has the lower number, so the search meets it first and has to give it up and
    // move on to port 6.
    ASSERT_EQ(SetComPortDevice(2, silent.path().c_str()), 0);
    ASSERT_EQ(SetComPortDevice(6, live.path().c_str()), 0);
    int com = 0;
    ASSERT_EQ(AutoOpenComPort(&com, &address, VELMORA_BAUD_57600, &handle), 0);
    EXPECT_EQ(com, 6);
    EXPECT_EQ(handle, 6);
    EXPECT_EQ(silent.requests().size(), 2u);  // two attempts on the silent port first
}

TEST_F(SerialPtyTest, NoReaderAnswering) {
    PtyReader silent([](const Bytes&) { return Bytes{}; });
    ASSERT_EQ(SetComPortDevice(4, silent.path().c_str()), 0);
    const auto start = Clock::now();
    EXPECT_EQ(OpenComPort(4, &address, VELMORA_BAUD_57600, &handle), VELMORA_ERR_COMM);
    const long elapsed = MsSince(start);
    // Two attempts, each ending after about 1000 ms without data, make 2000; the other 600 ms are
    // slack.
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 2600);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(silent.requests().size(), 2u);
    // The port was closed again: it opens once a reader answers.
    EXPECT_NE(OpenComPort(4, &address, VELMORA_BAUD_57600, &handle), VELMORA_ERR_ALREADY_OPEN);
}

TEST_F(SerialPtyTest, ExchangeEndsAsSoonAsTheLastByteArrives) {
    PtyReader reader(PlainReader);
    ASSERT_EQ(SetComPortDevice(4, reader.path().c_str()), 0);
    ASSERT_EQ(OpenComPort(4, &address, VELMORA_BAUD_57600, &handle), 0);
    // Set after the open, so the identification during the open is not slowed down.
    reader.SetTiming(300, 150);  // first half after 300 ms, the rest 150 ms later
    std::array<unsigned char, 10> b{};
    unsigned short version = 0;
    const auto start = Clock::now();
    ASSERT_EQ(GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                                   &b[6], &b[7], &b[8], &b[9], handle),
              0);
    const long elapsed = MsSince(start);
    // 300 + 150 = 450 ms, with 10 ms of tolerance below. The upper bound lies well under the 2000
    // ms overall limit, so waiting that limit out would fail.
    EXPECT_GE(elapsed, 440);
    EXPECT_LT(elapsed, 700);
}

TEST_F(SerialPtyTest, IncompleteAnswerEndsAtTheOverallLimit) {
    PtyReader reader([](const Bytes& request) {
        // Identification must work, or the port would not open; the broken answer is kept for the
        // other commands.
        if (request[2] == 0x21) return IdentificationAnswer(0x00);
        return Bytes{0x10, 0x00, request[2]};  // announces 17 bytes, sends 3
    });
    ASSERT_EQ(SetComPortDevice(4, reader.path().c_str()), 0);
    ASSERT_EQ(OpenComPort(4, &address, VELMORA_BAUD_57600, &handle), 0);
    unsigned char request[5] = {0x04, 0x00, 0x40, 0, 0};
    // Computes the CRC over the first three bytes; the two zeros behind them are the places for
    // it.
    GetCRC(request, 3);
    // Sends and receives by hand, so that the result and count of the receive can be seen
    // directly.
    ASSERT_EQ(SendDataToPort(request, 5, handle), 0);
    int count = 0;
    const auto start = Clock::now();
    EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, handle), VELMORA_ERR_COMM);
    const long elapsed = MsSince(start);
    // Three bytes arrived, so the overall limit of 2000 ms applies and not the shorter one for
    // silence.
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 2400);
    // The count tells how many bytes came in, even though the call failed.
    EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace velmora::testing
