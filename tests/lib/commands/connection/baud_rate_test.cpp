// SetBaudRate: the reader is told, then a serial port follows with the rates and time-outs
// of a baud change.
#include <velmora.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "connection/baud_rate.h"
#include "link/link_table.h"
#include "link/serial_link.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

// Checks both halves of SetBaudRate: the request that tells the reader, and the change of the
// host's own line that follows an intact answer. The scripted reader records the line rate in
// lastBaud and the link table holds the port's time-outs; the tests put known values there and
// look at which of them moved. A missing or damaged answer leaves the port alone, while a port
// that refuses its new settings gets closed. For handles outside the serial range FollowBaudChange
// is called directly, without an exchange with the reader.
constexpr std::uint8_t kSetBaudRate = 0x28;

bool SameTimeouts(const os::SerialTimeouts& a, const os::SerialTimeouts& b) {
    return a.readIntervalMs == b.readIntervalMs &&
           a.readTotalMultiplierMs == b.readTotalMultiplierMs &&
           a.readTotalConstantMs == b.readTotalConstantMs &&
           a.writeTotalMultiplierMs == b.writeTotalMultiplierMs &&
           a.writeTotalConstantMs == b.writeTotalConstantMs;
}

class BaudRate : public ScriptedSerialTest {
  protected:
    // Returns a reference into the link table, so each use sees the time-outs in force at that
    // moment.
    static const os::SerialTimeouts& PortTimeouts() { return link::Links().serialTimeouts[kPort]; }
};

TEST_F(BaudRate, Index5ToAddressZeroSwitchesTheLineTo57600) {
    // Cleared so that the 57600 below can only come from this call.
    reader.lastBaud = 0;
    unsigned char address = 0x00;
    // The answer comes from 0x33 although 0x00 was addressed, so a write-back would show in the
    // last check.
    reader.AnswerNextWrite(Response(0x33, kSetBaudRate, 0x00));
    EXPECT_EQ(SetBaudRate(&address, 5, kPort), 0);
    // Length 5 (address, command, index and two CRC bytes), address 0x00, command 0x28, index 5,
    // then the CRC.
    EXPECT_EQ(Sent(), FromHex("05 00 28 05 28 D7"));
    EXPECT_EQ(reader.lastBaud, 57600u);
    EXPECT_TRUE(SameTimeouts(PortTimeouts(), link::kBaudChangeTimeouts));
    EXPECT_EQ(PortTimeouts().readIntervalMs, 15u);
    EXPECT_EQ(address, 0x00);  // never written back
}

TEST_F(BaudRate, EveryIndexOfTheTable) {
    // Indexes 3 and 4 are left out here because they are refused; the next test covers them.
    const struct {
        unsigned index;
        std::uint32_t baud;  // 0: the line keeps its rate
    } cases[] = {{0, 9600}, {1, 19200}, {2, 38400}, {5, 57600}, {6, 115200}, {7, 0}, {255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // No index stands for 1234, so finding it afterwards means that the rate was not set.
        reader.lastBaud = 1234;
        // The round before left the baud-change time-outs in place; without this reset the check
        // below would pass by itself.
        link::Links().serialTimeouts[kPort] = link::kOpenTimeouts;
        unsigned char address = 0x00;
        reader.AnswerNextWrite(Response(0x00, kSetBaudRate, 0x00));
        EXPECT_EQ(SetBaudRate(&address, static_cast<unsigned char>(c.index), kPort), 0);
        EXPECT_EQ(Sent(), Request(0x00, kSetBaudRate, {static_cast<std::uint8_t>(c.index)}));
        EXPECT_EQ(reader.lastBaud, c.baud != 0 ? c.baud : 1234u);
        // The time-outs change for indexes 7 and 255 as well, although the rate does not.
        EXPECT_TRUE(SameTimeouts(PortTimeouts(), link::kBaudChangeTimeouts));
    }
}

TEST_F(BaudRate, Indexes3And4AreRefusedAfterTheReaderWasTold) {
    for (unsigned char index : {3, 4}) {
        SCOPED_TRACE(index);
        reader.lastBaud = 115200;
        link::Links().serialTimeouts[kPort] = link::kOpenTimeouts;
        unsigned char address = 0x00;
        reader.AnswerNextWrite(Response(0x00, kSetBaudRate, 0x00));
        EXPECT_EQ(SetBaudRate(&address, index, kPort), VELMORA_ERR_PARAMETER);
        // The request still goes out: the index is judged only after the reader has answered.
        EXPECT_EQ(Sent(), Request(0x00, kSetBaudRate, {index}));
        EXPECT_EQ(reader.lastBaud, 115200u);
        EXPECT_TRUE(SameTimeouts(PortTimeouts(), link::kOpenTimeouts));
        // A refused index leaves the port open, unlike a port that cannot be reconfigured.
        EXPECT_NE(link::DeviceOf(kPort), os::kInvalidHandle);
    }
}

TEST_F(BaudRate, NeitherCommandEchoNorStatusStopsTheSwitch) {
    unsigned char address = 0x00;
    reader.lastBaud = 0;
    // An answer to 0x21 counts as success here, where the ordinary configuration commands return
    // VELMORA_ERR_CMD_MISMATCH.
    reader.AnswerNextWrite(Response(0x00, 0x21, 0x00));  // another reCmd
    EXPECT_EQ(SetBaudRate(&address, 6, kPort), 0);
    EXPECT_EQ(reader.lastBaud, 115200u);
    reader.AnswerNextWrite(Response(0x00, kSetBaudRate, 0x05));
    // The caller gets the status 0x05, yet the line has already moved to 9600.
    EXPECT_EQ(SetBaudRate(&address, 0, kPort), 0x05);
    EXPECT_EQ(reader.lastBaud, 9600u);
}

TEST_F(BaudRate, NoIntactAnswerLeavesThePortAlone) {
    unsigned char address = 0x00;
    reader.lastBaud = 57600;
    Bytes broken = Response(0x00, kSetBaudRate, 0x00);
    // One flipped bit in the body is enough, since the CRC at the end no longer matches.
    broken[3] ^= 0x01;
    reader.AnswerNextWrite(broken);
    EXPECT_EQ(SetBaudRate(&address, 6, kPort), VELMORA_ERR_CRC);
    EXPECT_EQ(SetBaudRate(&address, 6, kPort), VELMORA_ERR_COMM);  // silence
    EXPECT_EQ(reader.lastBaud, 57600u);
    EXPECT_TRUE(SameTimeouts(PortTimeouts(), link::kOpenTimeouts));
    EXPECT_EQ(SetBaudRate(nullptr, 6, kPort), VELMORA_ERR_PARAMETER);
    // Two requests for three calls: the one with the null address sent nothing.
    EXPECT_EQ(reader.writes().size(), 2u);
}

TEST_F(BaudRate, APortThatCannotBeReconfiguredIsClosed) {
    // The first round refuses the line settings, the second the time-outs. Either refusal must
    // close the port.
    for (const bool refuse_line : {true, false}) {
        SCOPED_TRACE(refuse_line);
        // The first round leaves the port closed, so the second has to open it again.
        if (link::DeviceOf(kPort) == os::kInvalidHandle) {
            ASSERT_EQ(OpenCom(kPort, 5), 0);
        }
        reader.refuseLine = refuse_line;
        reader.refuseTimeouts = !refuse_line;
        unsigned char address = 0x00;
        reader.AnswerNextWrite(Response(0x00, kSetBaudRate, 0x00));
        const int closes_before = reader.closes;
        EXPECT_EQ(SetBaudRate(&address, 6, kPort), VELMORA_ERR_COMM);
        EXPECT_EQ(reader.closes, closes_before + 1);
        EXPECT_EQ(link::DeviceOf(kPort), os::kInvalidHandle);
        // Both refusals are lifted here, otherwise the reopening in the next round would fail.
        reader.refuseLine = reader.refuseTimeouts = false;
    }
}

// A link opened with OpenComPort that the baud change had to close can be opened again:
// the open flag goes with the device.
TEST_F(BaudRate, APortClosedByAFailedChangeCanBeOpenedAgain) {
    ASSERT_EQ(CloseSpecComPort(kPort), 0);
    // OpenComPort sends a request of its own, command 0x21, and needs this answer to succeed.
    reader.AnswerNextWrite(Response(0x00, 0x21, 0x00, Bytes(12, 0)));
    unsigned char address = 0xFF;
    int handle = 0;
    ASSERT_EQ(OpenComPort(kPort, &address, 5, &handle), 0);
    reader.refuseLine = true;
    reader.AnswerNextWrite(Response(0x00, kSetBaudRate, 0x00));
    EXPECT_EQ(SetBaudRate(&address, 6, kPort), VELMORA_ERR_COMM);
    // A flag left at 1 would describe a link whose device is gone.
    EXPECT_EQ(link::Links().openFlag[kPort], 0);
    reader.refuseLine = false;
    reader.AnswerNextWrite(Response(0x00, 0x21, 0x00, Bytes(12, 0)));
    EXPECT_EQ(OpenComPort(kPort, &address, 5, &handle), 0);
}

// With the baud-change time-outs an idle read waits up to 10 ms per byte + 10 ms.
TEST_F(BaudRate, LaterReadsWaitWithTheBaudChangeTimeouts) {
    unsigned char address = 0x00;
    reader.AnswerNextWrite(Response(0x00, kSetBaudRate, 0x00));
    ASSERT_EQ(SetBaudRate(&address, 5, kPort), 0);
    // Drops the waits recorded during the baud change, so the maximum below belongs to GetRevDelay
    // alone.
    reader.readWaits.clear();
    reader.AnswerNextWrite({0x06});  // the start of an answer, then nothing
    unsigned char delay = 0;
    EXPECT_EQ(GetRevDelay(&address, &delay, kPort), VELMORA_ERR_COMM);
    // 10 ms for each of 100 requested bytes plus the constant 10 ms gives 1010.
    EXPECT_EQ(*std::max_element(reader.readWaits.begin(), reader.readWaits.end()), 1010u);
}

// TCP and USB links only tell the reader; nothing on the host follows.
TEST_F(BaudRate, HandlesOutsideTheSerialRangeChangeNothingOnTheHost) {
    reader.lastBaud = 57600;
    for (const int handle : {256, 1023, 1024, 65535}) {
        // Index 3 would be refused on a serial port; here it makes no difference and the status
        // comes back unchanged.
        for (const unsigned char index : {3, 6}) {
            EXPECT_EQ(connection::FollowBaudChange(link::TableContext(handle), index, 0x00), 0)
                << handle;
            EXPECT_EQ(connection::FollowBaudChange(link::TableContext(handle), index, 0x05), 0x05)
                << handle;
        }
    }
    EXPECT_EQ(reader.lastBaud, 57600u);
    EXPECT_TRUE(SameTimeouts(PortTimeouts(), link::kOpenTimeouts));
    // The same call with a serial handle does switch the line, even with status 0x05, so the
    // handle made the difference above.
    EXPECT_EQ(connection::FollowBaudChange(link::TableContext(kPort), 6, 0x05), 0x05);
    EXPECT_EQ(reader.lastBaud, 115200u);
}

}  // namespace
}  // namespace velmora::testing
