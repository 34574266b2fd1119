// The transports end to end: pseudo-terminal and TCP with raw POSIX I/O, and the USB device
// set through its driver table.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "posix_io.h"
#include "sim/posix/pty_server.h"
#include "sim/posix/stream_session.h"
#include "sim/posix/tcp_server.h"
#include "sim/tag_file.h"
#include "sim/usb_device_set.h"
#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using test_support::Connect;
using test_support::OpenSlave;
using test_support::ReadFor;
using test_support::SplitFrames;
using test_support::WriteAll;

// Both rounds use the same server and path, so the second passes only if the server outlives a
// host closing the slave.
TEST(PtyTransport, AnswersOverTheSlaveAndSurvivesReopen) {
    auto reader = std::make_shared<SimulatedReader>();
    posix::PtyServer server(reader);
    const std::string path = server.Start();
    ASSERT_FALSE(path.empty());
    for (int round = 0; round < 2; ++round) {
        const int fd = OpenSlave(path);
        ASSERT_GE(fd, 0);
        // The request is five bytes: Len, address, command and a two-byte CRC. The first write
        // ends after the address, so the reader has to keep the partial frame across the pause and
        // complete it with the command and CRC.
        const Bytes request = BuildRequest(0xFF, 0x21);
        // Written in two pieces with a pause, as a slow line would deliver it.
        WriteAll(fd, Bytes(request.begin(), request.begin() + 2));
        std::this_thread::sleep_for(Milliseconds(30));
        WriteAll(fd, Bytes(request.begin() + 2, request.end()));
        const Bytes answer = ReadFor(fd, 18, Milliseconds(2000));
        ASSERT_EQ(answer.size(), 18u);
        EXPECT_EQ(answer[2], 0x21);
        EXPECT_TRUE(link::FrameCrcIntact(answer.data(), answer.size()));
        ::close(fd);
    }
}

// A reader in active mode keeps sending while no host holds the line; a pty nobody reads must
// not pile those records up for the next host (it would find thousands of bytes at its open).
TEST(PtyTransport, ActiveModeRecordsDoNotPileUpWhileNobodyReads) {
    auto reader = std::make_shared<SimulatedReader>();
    reader->WithState([](ReaderState& s) {
        // ASSERT_TRUE returns from the lambda only, not from the test; after a failed load the
        // work mode stays unset and the later steps still run.
        ASSERT_TRUE(LoadTagFile(VELMORA_SIM_TAG_FILE, s.field, nullptr));
        s.settings.work_mode = work_mode::kActive;
        s.settings.inventory_interval = 1;
    });
    posix::PtyServer server(reader);
    const std::string path = server.Start();
    // Rounds of about 600 bytes every 100 ms: many times the bound below, had they all been kept.
    std::this_thread::sleep_for(Milliseconds(2500));
    const int fd = OpenSlave(path);
    ASSERT_GE(fd, 0);
    // FIONREAD gives the number of bytes queued for reading without taking them, so this measures
    // what piled up before the slave was opened.
    int waiting = -1;
    ASSERT_EQ(::ioctl(fd, FIONREAD, &waiting), 0);
    // At most what was below the bound plus the one round sent on top of it.
    EXPECT_LE(static_cast<std::size_t>(waiting), posix::StreamSession::kUnreadLimit + 700);
    // A host that reads is still sent the records.
    ::tcflush(fd, TCIFLUSH);
    // The flush threw away the queued backlog, so old records cannot satisfy this read; the byte
    // has to come from a later send.
    EXPECT_FALSE(ReadFor(fd, 1, Milliseconds(3000)).empty());
    ::close(fd);
    reader->WithState([](ReaderState& s) { s.settings.work_mode = work_mode::kAnswer; });
    server.Stop();
}

TEST(PtyTransport, BareSelfTestByteAndBaudChange) {
    auto reader = std::make_shared<SimulatedReader>();
    posix::PtyServer server(reader);
    const int fd = OpenSlave(server.Start());
    WriteAll(fd, Bytes{0xA5});
    // The lone byte has neither Len nor CRC, yet the answer is an ordinary six-byte frame: Len,
    // address, command, status and CRC, with 0xA5 in the command place.
    const Bytes answer = ReadFor(fd, 6, Milliseconds(2000));
    ASSERT_EQ(answer.size(), 6u);
    EXPECT_EQ(answer[2], 0xA5);
    WriteAll(fd, BuildRequest(0x00, 0x28, {0x02}));
    ASSERT_EQ(ReadFor(fd, 6, Milliseconds(2000)).size(), 6u);
    // The answer to the baud change may reach the host before the server reports the new index, so
    // the test polls for up to a second instead of checking once.
    const TimePoint end = Clock::now() + Milliseconds(1000);
    while (server.baud_index() != 2 && Clock::now() < end)
        std::this_thread::sleep_for(Milliseconds(5));
    EXPECT_EQ(server.baud_index(), 2);
    ::close(fd);
}

TEST(TcpTransport, ServesSeveralClientsAndMultiFrameAnswers) {
    auto reader = std::make_shared<SimulatedReader>();
    reader->WithState([](ReaderState& s) {
        // The number ends both the EPC and the TID, which makes the forty tags distinct.
        for (std::uint8_t n = 1; n <= 40; ++n)
            s.field.gen2.push_back(test_support::TestTag(n));
    });
    posix::TcpServer server(reader);
    const std::uint16_t port = server.Start(0);
    ASSERT_NE(port, 0);
    const int a = Connect(port), b = Connect(port);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Client a's inventory is requested first but read last, so b must get its answer while a's is
    // still unread.
    WriteAll(a, BuildRequest(0xFF, 0x01, {0x04, 0x00}));
    WriteAll(b, BuildRequest(0xFF, 0x21));
    const Bytes identification = ReadFor(b, 18, Milliseconds(2000));
    EXPECT_EQ(identification.size(), 18u);
    // Each tag takes 14 bytes, its 12-byte EPC and two more, and each frame adds 8: four header
    // bytes, two ahead of the tags and the CRC. Len is one byte, so a frame holds at most 256
    // bytes, or 17 tags (8 + 17 * 14 = 246). Forty tags therefore need three frames, 584 bytes in
    // all.
    const Bytes inventory = ReadFor(a, 40 * 14 + 3 * 8, Milliseconds(2000));
    const auto frames = SplitFrames(inventory);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0][3], status::kMoreFrames);
    EXPECT_EQ(frames[2][3], status::kInventoryDone);
    // Byte 5 is the number of tags in its own frame, not a running total, hence the sum.
    EXPECT_EQ(frames[0][5] + frames[1][5] + frames[2][5], 40);
    ::close(a);
    ::close(b);
    // The count is of connections ever accepted: it stays at two after both clients have closed.
    EXPECT_EQ(server.connections_accepted(), 2u);
}

TEST(TcpTransport, CloseFaultEndsTheConnectionAfterTheAnswer) {
    auto reader = std::make_shared<SimulatedReader>();
    reader->faults().Add(*ParseFaultRule("cmd=0x21,times=1,close"));
    posix::TcpServer server(reader);
    const int fd = Connect(server.Start(0));
    WriteAll(fd, BuildRequest(0xFF, 0x21));
    EXPECT_EQ(ReadFor(fd, 18, Milliseconds(2000)).size(), 18u);
    pollfd p{fd, POLLIN, 0};
    // End of stream also makes a socket readable, so poll returning 1 does not tell a close from a
    // stray byte; the read of 0 does.
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    std::uint8_t byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 0);  // end of stream
    ::close(fd);
    // The rule had times=1 and is used up, so the same command on a new connection gets its normal
    // answer.
    const int again = Connect(server.port());
    WriteAll(again, BuildRequest(0xFF, 0x21));
    EXPECT_EQ(ReadFor(again, 18, Milliseconds(2000)).size(), 18u);
    ::close(again);
}

class UsbDevices : public ::testing::Test {
  protected:
    // The result is the driver's own return code. The size of output is the room offered to the
    // driver and is never changed here, so callers size it beforehand and trim it by transferred.
    int Control(intptr_t device, unsigned int code, const Bytes& input, Bytes& output,
                unsigned int& transferred, unsigned int wait = 50) {
        const VelmoraUsbDriver* d = set_.driver();
        return d->control(d->context, device, code, input.data(),
                          static_cast<unsigned int>(input.size()), output.data(),
                          static_cast<unsigned int>(output.size()), &transferred, wait);
    }
    // Takes all that waits in two calls: the first gets the count as four little-endian bytes (12
    // 00 00 00 for 18), the second fills a buffer of that size. With nothing waiting both calls
    // still return 0 and the result is empty.
    Bytes Drain(intptr_t device) {
        Bytes count(4), none;
        unsigned int moved = 0;
        EXPECT_EQ(Control(device, usb_code::kCountWaiting, none, count, moved), 0);
        EXPECT_EQ(moved, 4u);
        Bytes out(LittleEndian32(count.data()));
        EXPECT_EQ(Control(device, usb_code::kTakeBytes, none, out, moved), 0);
        out.resize(moved);
        return out;
    }
    UsbDeviceSet set_;
};

TEST_F(UsbDevices, EnumerateOpenSendAndTake) {
    auto first = std::make_shared<SimulatedReader>();
    auto second = std::make_shared<SimulatedReader>();
    // An address of its own shows which reader answered: a request to 0xFF is taken whatever the
    // address, and byte 1 of the answer carries the reader's.
    second->WithState([](ReaderState& s) { s.settings.address = 0x05; });
    set_.AddDevice(first);
    set_.AddDevice(second);
    const VelmoraUsbDriver* d = set_.driver();
    ASSERT_EQ(d->begin_enumeration(d->context), 0);
    intptr_t h0 = 0, h1 = 0, h2 = 0;
    ASSERT_EQ(d->open_device(d->context, 0, &h0), 0);
    ASSERT_EQ(d->open_device(d->context, 1, &h1), 0);
    // Two devices were added, so index 2 is past the end and gives 1, unlike the 2 of a device
    // that refuses to open.
    EXPECT_EQ(d->open_device(d->context, 2, &h2), 1);
    d->end_enumeration(d->context);
    unsigned int moved = 0;
    Bytes none, zero(4, 0);
    EXPECT_EQ(Control(h0, usb_code::kInitialise, zero, none, moved), 0);
    EXPECT_TRUE(set_.IsInitialised(0));

    EXPECT_EQ(Control(h1, usb_code::kSend, BuildRequest(0xFF, 0x21), none, moved), 0);
    EXPECT_EQ(moved, 5u);
    const Bytes answer = Drain(h1);
    ASSERT_EQ(answer.size(), 18u);
    EXPECT_EQ(answer[1], 0x05);
    // Taking removes the bytes, so a second drain finds none.
    EXPECT_TRUE(Drain(h1).empty());
    // The bare self-test byte is one message on USB.
    EXPECT_EQ(Control(h0, usb_code::kSend, Bytes{0xA5}, none, moved), 0);
    EXPECT_EQ(Drain(h0).size(), 6u);
    // An unknown control code and a closed handle both give -3.
    EXPECT_EQ(Control(h0, 0x220010, none, none, moved), -3);
    EXPECT_EQ(d->close_device(d->context, h0), 0);
    EXPECT_EQ(Control(h0, usb_code::kSend, BuildRequest(0xFF, 0x21), none, moved), -3);
}

TEST_F(UsbDevices, DelayedAnswerWaitsAndStalledSendGivesMinusOne) {
    auto reader = std::make_shared<SimulatedReader>();
    // Each rule matches its own command, so both can be set up front without disturbing the other
    // exchange.
    reader->faults().Add(*ParseFaultRule("cmd=0x21,times=1,delay=150"));
    reader->faults().Add(*ParseFaultRule("cmd=0x2A,times=1,usbstall"));
    set_.AddDevice(reader);
    const VelmoraUsbDriver* d = set_.driver();
    intptr_t h = 0;
    ASSERT_EQ(d->open_device(d->context, 0, &h), 0);
    unsigned int moved = 0;
    Bytes none;
    ASSERT_EQ(Control(h, usb_code::kSend, BuildRequest(0xFF, 0x21), none, moved), 0);
    // The send succeeds at once while the answer is held back for 150 ms; the 200 ms sleep below
    // outlasts that.
    EXPECT_TRUE(Drain(h).empty());
    std::this_thread::sleep_for(Milliseconds(200));
    EXPECT_EQ(Drain(h).size(), 18u);

    const TimePoint start = Clock::now();
    // A stalled send uses up the whole wait passed in, 50 ms here, before giving -1, and leaves no
    // answer behind.
    EXPECT_EQ(Control(h, usb_code::kSend, BuildRequest(0xFF, 0x2A), none, moved, 50), -1);
    EXPECT_GE(Clock::now() - start, Milliseconds(50));
    EXPECT_TRUE(Drain(h).empty());

    set_.FailEnumeration(true);
    EXPECT_NE(d->begin_enumeration(d->context), 0);
    set_.FailOpen(0, true);
    intptr_t other = 0;
    EXPECT_EQ(d->open_device(d->context, 0, &other), 2);
}

}  // namespace
}  // namespace velmora::sim
