// The TCP link over scripted peers: opening and identifying, closing, the send path, and the
// TCP particulars of the receive (chunks, completion, limits).
#include <velmora.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "link/exchange_state.h"
#include "link/link_table.h"
#include "tests/support/frames.h"
#include "tests/support/link_fixture.h"
#include "tests/support/scripted_platform.h"

namespace velmora::testing {
namespace {

// Runs the library's TCP calls against scripted peers and a scripted clock, so waits of seconds
// take no real time. A test queues an answer on a peer, makes a call, then compares the return
// code with what the peer recorded, the link table and the elapsed scripted time. The answer must
// be queued before a call that both sends and receives. Where a test does the two halves itself,
// it sends first and lets bytes arrive afterwards, because a send drops pending input. Link table
// and exchange state outlive a single test, so the fixture resets them on both sides.
constexpr const char* kReaderIp = "192.168.0.178";
constexpr int kReaderPort = 6000;

// The scan_time argument becomes Data[7], the byte that a successful open stores in the exchange
// state: passing 30 makes scanTime read 30 afterwards.
Bytes IdentificationAnswer(std::uint8_t address, std::uint8_t scan_time = 10) {
    return Response(address, 0x21, 0,
                    {0x03, 0x01, 0x09, 0x03, 0x3E, 0x00, 0x1E, scan_time, 0x01, 0x02, 0x03, 0x04});
}

// GoogleTest builds the members before SetUp and destroys them after TearDown, so both resets run
// while the scripted platform still exists.
class ScriptedTcpTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLibraryState(); }
    void TearDown() override { ResetLibraryState(); }

    // Opens the link on the reader at address 0; the identification is answered.
    void Open() {
        // Queued first, because OpenNetPort connects, sends the identification and waits for its
        // answer within one call.
        reader.AnswerNextWrite(IdentificationAnswer(0x00));
        unsigned char address = 0xFF;
        int handle = 0;
        // A failed ASSERT leaves this helper but not the test that called it; the test then
        // continues without an open link.
        ASSERT_EQ(OpenNetPort(kReaderPort, kReaderIp, &address, &handle), 0);
        ASSERT_EQ(handle, kReaderPort);
    }

    // Drops the ten output bytes and the version, as its callers need just the return code, the
    // timing and the traffic. The port is fixed to kReaderPort; a test with a second link has to
    // spell out the full call.
    int GetInformation(unsigned char* address) {
        unsigned short version = 0;
        unsigned char b[10] = {};
        return GetReaderInformation(address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                                    &b[6], &b[7], &b[8], &b[9], kReaderPort);
    }

    ScriptedPlatform platform;
    // Initialised from platform, so it must stay declared after it.
    ScriptedPeer& reader = platform.AddTcpPeer(kReaderIp, kReaderPort);
};

TEST_F(ScriptedTcpTest, OpenNetPortIdentifiesTheReaderAndMarksThePortOpen) {
    reader.AnswerNextWrite(IdentificationAnswer(0x00, 30), 120);
    unsigned char address = 0xFF;
    int handle = 0;
    EXPECT_EQ(OpenNetPort(kReaderPort, kReaderIp, &address, &handle), 0);
    EXPECT_EQ(handle, kReaderPort);
    EXPECT_EQ(address, 0x00);
    // Len 04 counts the four bytes behind it: address FF, command 21 and two CRC bytes. The
    // request goes out to FF, and the caller's address then becomes the 00 found in the answer.
    EXPECT_EQ(reader.writes(), std::vector<Bytes>{FromHex("04 FF 21 19 95")});
    EXPECT_EQ(link::Exchange().scanTime, 30);
    EXPECT_EQ(link::Links().openFlag[kReaderPort], 1);

    // A second open is refused and writes nothing.
    address = 0x55;
    handle = 1234;
    EXPECT_EQ(OpenNetPort(kReaderPort, kReaderIp, &address, &handle), 0x35);
    EXPECT_EQ(address, 0x55);
    EXPECT_EQ(handle, 1234);
    // Still one connection, so the refusal comes before any new connect that could disturb the
    // working link.
    EXPECT_EQ(reader.opens, 1);
}

TEST_F(ScriptedTcpTest, OpenNetPortRefusesPortsOutsideTheTcpRangeWithoutConnecting) {
    // A peer does listen on port 80, so the 0x37 for that port comes from the range check and not
    // from a failed connect.
    platform.AddTcpPeer(kReaderIp, 80);
    // 1023 and 65536 lie just outside the accepted range. The handle keeps its 77, unlike after a
    // failed connect, which sets it to -1.
    for (int port : {80, 1023, 65536, 0, -1}) {
        unsigned char address = 0xFF;
        int handle = 77;
        EXPECT_EQ(OpenNetPort(port, kReaderIp, &address, &handle), 0x37) << port;
        EXPECT_EQ(handle, 77) << port;
    }
    unsigned char address = 0xFF;
    int handle = 0;
    // The port is valid in these calls, so the null pointer alone leads to 0xFF.
    EXPECT_EQ(OpenNetPort(kReaderPort, nullptr, &address, &handle), 0xFF);
    EXPECT_EQ(OpenNetPort(kReaderPort, kReaderIp, nullptr, &handle), 0xFF);
    EXPECT_EQ(OpenNetPort(kReaderPort, kReaderIp, &address, nullptr), 0xFF);
    EXPECT_EQ(OpenNet(kReaderPort, nullptr), 0xFF);
    EXPECT_EQ(OpenNet(65536, kReaderIp), 0x37);
    EXPECT_EQ(reader.opens, 0);
}

TEST_F(ScriptedTcpTest, NothingListeningGivesCommErrorAfterTheConnectWait) {
    unsigned char address = 0xFF;
    int handle = 0;
    const std::uint32_t start = platform.now;
    EXPECT_EQ(OpenNetPort(6001, kReaderIp, &address, &handle), 0x30);
    // The connect wait is spent on the scripted clock: exactly 1000 ms pass there.
    EXPECT_EQ(platform.now - start, 1000u);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0xFF);
    EXPECT_EQ(link::Links().socket[6001], os::kInvalidHandle);
    EXPECT_EQ(link::Links().openFlag[6001], 0);
    EXPECT_EQ(OpenNet(6001, kReaderIp), 0x30);
}

TEST_F(ScriptedTcpTest, AReaderThatDoesNotIdentifyIsDisconnectedAgain) {
    unsigned char address = 0xFF;
    int handle = 0;
    // No answer is queued: the connect succeeds and the identification then runs into its time
    // limit, so the open has a live socket to give back.
    EXPECT_EQ(OpenNetPort(kReaderPort, kReaderIp, &address, &handle), 0x30);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(reader.writes().size(), 1u);  // one identification attempt
    EXPECT_EQ(reader.closes, 1);
    EXPECT_FALSE(reader.isOpen);
    EXPECT_EQ(link::Links().socket[kReaderPort], os::kInvalidHandle);
    EXPECT_EQ(link::Links().openFlag[kReaderPort], 0);
    // Not left marked open: the next attempt connects again.
    reader.AnswerNextWrite(IdentificationAnswer(0x07));
    EXPECT_EQ(OpenNetPort(kReaderPort, kReaderIp, &address, &handle), 0);
    EXPECT_EQ(address, 0x07);
}

TEST_F(ScriptedTcpTest, CloseNetPortClosesOnceAndThenDoesNothing) {
    Open();
    EXPECT_EQ(CloseNetPort(kReaderPort), 0);
    EXPECT_EQ(reader.closes, 1);
    EXPECT_EQ(link::Links().socket[kReaderPort], os::kInvalidHandle);
    EXPECT_EQ(link::Links().openFlag[kReaderPort], 0);
    // Closing an in-range port with no connection counts as success, so callers may close twice;
    // only a number outside the range is an error here.
    EXPECT_EQ(CloseNetPort(kReaderPort), 0);
    EXPECT_EQ(reader.closes, 1);
    EXPECT_EQ(CloseNetPort(7000), 0);  // never opened
    EXPECT_EQ(CloseNetPort(-1), 0x37);
    EXPECT_EQ(CloseNetPort(65536), 0x37);
    // A closed link sends nothing.
    unsigned char frame[] = {0x04, 0x00, 0x21, 0xD9, 0x6A};
    EXPECT_EQ(SendDataToPort(frame, sizeof frame, kReaderPort), 0x30);
}

TEST_F(ScriptedTcpTest, ConnectingAgainReleasesTheEarlierSocket) {
    ASSERT_EQ(OpenNet(kReaderPort, kReaderIp), 0);
    // OpenNet accepts a port that is already connected and replaces the socket, where OpenNetPort
    // answers 0x35. It also succeeds with no identification answer queued.
    ASSERT_EQ(OpenNet(kReaderPort, kReaderIp), 0);
    EXPECT_EQ(reader.opens, 2);
    EXPECT_EQ(reader.closes, 1);  // the first connection is not left behind
}

TEST_F(ScriptedTcpTest, SeveralLinksOnDifferentPortsAtOnce) {
    ScriptedPeer& second = platform.AddTcpPeer("10.0.0.9", 6001);
    Open();
    second.AnswerNextWrite(IdentificationAnswer(0x02));
    unsigned char address = 0xFF;
    int handle = 0;
    ASSERT_EQ(OpenNetPort(6001, "10.0.0.9", &address, &handle), 0);
    EXPECT_EQ(handle, 6001);

    // Each peer keeps its own queue, so both answers can be prepared before either exchange
    // starts.
    reader.AnswerNextWrite(IdentificationAnswer(0x00));
    second.AnswerNextWrite(IdentificationAnswer(0x02));
    unsigned char first = 0x00;
    EXPECT_EQ(GetInformation(&first), 0);
    unsigned char other = 0x02;
    unsigned short version = 0;
    unsigned char b[10] = {};
    EXPECT_EQ(GetReaderInformation(&other, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                                   &b[6], &b[7], &b[8], &b[9], 6001),
              0);
    // The two readers have different addresses, so a request sent down the wrong link would show
    // up in this comparison.
    EXPECT_EQ(reader.LastWrite(), Request(0x00, 0x21));
    EXPECT_EQ(second.LastWrite(), Request(0x02, 0x21));
    EXPECT_EQ(CloseNetPort(kReaderPort), 0);
    EXPECT_TRUE(second.isOpen);
}

TEST_F(ScriptedTcpTest, SendClearsTheReceiveBufferAndCounter) {
    Open();
    link::ExchangeState& exchange = link::Exchange();
    // A non-zero fill and a non-zero counter make the clearing visible; a fresh buffer could be
    // zero already.
    std::fill(std::begin(exchange.rx), std::end(exchange.rx), std::uint8_t{0xAB});
    exchange.rxLength = 77;
    unsigned char frame[] = {0x04, 0x00, 0x21, 0xD9, 0x6A};
    EXPECT_EQ(SendDataToPort(frame, sizeof frame, kReaderPort), 0);
    EXPECT_EQ(exchange.rxLength, 0);
    EXPECT_TRUE(std::all_of(std::begin(exchange.rx), std::end(exchange.rx),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(reader.LastWrite(), Bytes(frame, frame + sizeof frame));

    // The connection stays up and only the send fails, which gives the same 0x30 as sending on a
    // closed link.
    reader.refuseTcpSends = true;
    EXPECT_EQ(SendDataToPort(frame, sizeof frame, kReaderPort), 0x30);
}

// Bytes of an earlier exchange that arrive late are dropped before the next request goes
// out, so they cannot spoil its answer.
TEST_F(ScriptedTcpTest, ALateAnswerIsDiscardedBeforeTheNextSend) {
    Open();
    // Left in place, these three bytes would stand in front of the real answer, and 0x11 would be
    // taken as its Len, announcing 18 bytes.
    reader.Arrive({0x11, 0x00, 0x21});
    reader.AnswerNextWrite(IdentificationAnswer(0x00));
    unsigned char address = 0x00;
    EXPECT_EQ(GetInformation(&address), 0);
    EXPECT_EQ(reader.PendingBytes(), 0u);
}

TEST_F(ScriptedTcpTest, AnAnswerSplitOverSegmentsCompletesOnTheLast) {
    Open();
    const Bytes answer = IdentificationAnswer(0x00);
    reader.AnswerNextWriteInChunks(
        {Bytes(answer.begin(), answer.begin() + 7), Bytes(answer.begin() + 7, answer.end())},
        {100, 300});
    const std::uint32_t start = platform.now;
    unsigned char address = 0x00;
    EXPECT_EQ(GetInformation(&address), 0);
    // The second delay counts from the first chunk: 100 + 300 = 400 ms. The first seven bytes fall
    // short of Len + 1, so the receive goes on waiting.
    EXPECT_EQ(platform.now - start, 400u);
    EXPECT_EQ(link::Exchange().rxLength, static_cast<std::int32_t>(answer.size()));
}

// On TCP the single-frame test is Len + 1 bytes only, without Len > 3.
TEST_F(ScriptedTcpTest, ALenTwoFrameCompletesTheReceiveAndTheCrcDecides) {
    Open();
    unsigned char frame[] = {0x04, 0x00, 0x21, 0xD9, 0x6A};
    ASSERT_EQ(SendDataToPort(frame, sizeof frame, kReaderPort), 0);
    // Len 2 announces 3 bytes and 3 are there, so the receive succeeds. It does not look at the
    // CRC.
    reader.Arrive({0x02, 0xAA, 0xBB});
    int count = 0;
    EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, kReaderPort), 0);
    EXPECT_EQ(count, 3);

    reader.AnswerNextWrite({0x02, 0xAA, 0xBB});
    const std::uint32_t start = platform.now;
    unsigned char address = 0x00;
    // The same bytes through a full command give 0x31, as the CRC is checked after the receive. No
    // time passes, because the frame was already complete by length.
    EXPECT_EQ(GetInformation(&address), 0x31);
    EXPECT_EQ(platform.now - start, 0u);
}

TEST_F(ScriptedTcpTest, TwoFramesBackToBackNeverCompleteASingleFrameReceive) {
    Open();
    // The length test is an exact match: with both frames gathered there are twice Len + 1 bytes,
    // and more waiting cannot bring the count back down.
    reader.AnswerNextWrite(Join({IdentificationAnswer(0x00), IdentificationAnswer(0x00)}));
    const std::uint32_t start = platform.now;
    unsigned char address = 0x00;
    EXPECT_EQ(GetInformation(&address), 0x30);
    // Once bytes have come, the limit is 2000 ms, and the receive ends on the first millisecond
    // past it.
    EXPECT_EQ(platform.now - start, 2001u);
}

// A peer that closed makes every chunk attempt return at once; the receive still ends at
// its limit, sleeping between passes instead of spinning.
TEST_F(ScriptedTcpTest, APeerClosingMidAnswerEndsAtTheLimitWithoutSpinning) {
    Open();
    const Bytes answer = IdentificationAnswer(0x00);
    reader.AnswerNextWrite(Bytes(answer.begin(), answer.begin() + 6), 50);
    // Set before the request, yet the six bytes due at 50 ms are still delivered; the waits after
    // them return at once.
    reader.peerClosed = true;
    const std::size_t sleeps_before = platform.sleeps.size();
    const std::size_t waits_before = reader.readWaits.size();
    const std::uint32_t start = platform.now;
    unsigned char address = 0x00;
    EXPECT_EQ(GetInformation(&address), 0x30);
    EXPECT_EQ(platform.now - start, 2001u);
    const std::size_t passes = reader.readWaits.size() - waits_before;
    const std::size_t sleeps = platform.sleeps.size() - sleeps_before;
    EXPECT_GE(sleeps + 2, passes);  // all but the pass that brought bytes and the last
    // With sleeps of about 10 ms, 2001 / 10 gives 200 passes, plus 2 for the ends; a loop without
    // sleeps would go far beyond 202.
    EXPECT_LE(passes, 2001u / 10 + 2);
    EXPECT_EQ(link::Exchange().rxLength, 6);  // the bytes that came stay gathered
}

// Each readiness wait lasts at most a second and never past the receive's own limit.
TEST_F(ScriptedTcpTest, ASilentReaderTimesOutAfterTheNoDataLimit) {
    Open();
    unsigned char frame[] = {0x04, 0x00, 0x21, 0xD9, 0x6A};
    ASSERT_EQ(SendDataToPort(frame, sizeof frame, kReaderPort), 0);
    const std::size_t waits_before = reader.readWaits.size();
    const std::uint32_t start = platform.now;
    int count = -1;
    EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, kReaderPort), 0x30);
    EXPECT_EQ(platform.now - start, 1001u);
    EXPECT_EQ(count, 0);
    // The first wait is capped at one second. The limit has to be passed and not just reached, so
    // a wait of 1 ms follows, giving 1001.
    EXPECT_EQ(
        std::vector<std::uint32_t>(reader.readWaits.begin() + waits_before, reader.readWaits.end()),
        (std::vector<std::uint32_t>{1000, 1}));
}

// A TCP handle is never refused by a receive: without a connection every readiness wait
// fails at once, and the receive ends at its no-data limit, sleeping between passes.
TEST_F(ScriptedTcpTest, AReceiveWithoutAConnectionEndsAtTheNoDataLimit) {
    const std::uint32_t start = platform.now;
    int count = -1;
    EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, 7000), 0x30);
    EXPECT_EQ(platform.now - start, 1001u);
    EXPECT_EQ(count, 0);
    // About 100 sleeps of 10 ms fill 1001 ms; the margin of ten either way leaves the exact count
    // open.
    EXPECT_GE(platform.sleeps.size(), 90u);
    EXPECT_LE(platform.sleeps.size(), 110u);
}

// A chunk larger than RxBuffer is never stored past it: the receive gives up.
TEST_F(ScriptedTcpTest, AChunkPastTheReceiveBufferGivesUp) {
    Open();
    unsigned char frame[] = {0x04, 0x00, 0x01, 0x00, 0x00};
    ASSERT_EQ(SendDataToPort(frame, sizeof frame, kReaderPort), 0);
    Bytes flood(7000, 0x03);
    reader.Arrive(flood);
    int count = 0;
    EXPECT_EQ(GetInventoryDataFromPort1(link::Exchange().rx, &count, kReaderPort), 0x30);
    // The counter stops at 6000 of the 7000 bytes, and the call reports 0x30 instead of a partial
    // success.
    EXPECT_EQ(link::Exchange().rxLength, 6000);
}

}  // namespace
}  // namespace velmora::testing
