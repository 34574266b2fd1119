// The TCP link on Windows Sockets, against a reader served on loopback by a thread of the
// test: connect and identify, the one-second limits of connect and receive, dotted-decimal
// addresses only, and one WSAStartup/WSACleanup pair per link.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <velmora.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "link/link_table.h"
#include "link/platform.h"
#include "tests/support/frames.h"
#include "tests/support/link_fixture.h"
#include "tests/win32/loopback_reader.h"
#include "tests/win32/wine_serial.h"

namespace velmora::testing {
namespace {

// The test's own reference to Windows Sockets, held for the whole test.
class WinsockUser {
  public:
    WinsockUser() {
        WSADATA data{};
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockUser() {
        if (started_) WSACleanup();
    }
    WinsockUser(const WinsockUser&) = delete;
    WinsockUser& operator=(const WinsockUser&) = delete;
    // Gives the reference back now; true when it was the last one (a second cleanup then
    // finds Windows Sockets stopped).
    bool ReleaseIsLast() {
        started_ = false;
        if (WSACleanup() != 0) return false;
        const bool last = WSACleanup() == SOCKET_ERROR && WSAGetLastError() == WSANOTINITIALISED;
        if (!last) {
            WSADATA data{};
            WSAStartup(MAKEWORD(2, 2), &data);  // undo the extra cleanup
        }
        return last;
    }

  private:
    bool started_ = false;
};

int ReadInformation(unsigned char* address, int handle) {
    std::array<unsigned char, 10> b{};
    unsigned short version = 0;
    return GetReaderInformation(address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                                &b[7], &b[8], &b[9], handle);
}

class WinsockTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLibraryState(); }
    void TearDown() override { ResetLibraryState(); }

    WinsockUser winsock;
    unsigned char address = 0xFF;
    int handle = 0;
};

TEST_F(WinsockTest, OpenIdentifyExchangeClose) {
    LoopbackReader reader;
    ASSERT_GE(reader.port(), 1024);
    reader.Listen();
    ASSERT_EQ(OpenNetPort(reader.port(), "127.0.0.1", &address, &handle), 0);
    EXPECT_EQ(handle, reader.port());
    EXPECT_EQ(address, 0x05);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(ReadInformation(&address, handle), 0);
    EXPECT_EQ(reader.requests, 11);
    EXPECT_EQ(CloseNetPort(handle), 0);
    EXPECT_EQ(CloseNetPort(handle), 0);
    // Every WSAStartup of the library was matched by a WSACleanup.
    EXPECT_TRUE(winsock.ReleaseIsLast());
}

// An answer that comes in after its exchange has ended waits on the socket; it is dropped
// before the next request goes out, so it cannot spoil the next exchange.
TEST_F(WinsockTest, LateAnswerIsDroppedBeforeTheNextSend) {
    LoopbackReader reader;
    reader.Listen(true, true);
    ASSERT_EQ(OpenNetPort(reader.port(), "127.0.0.1", &address, &handle), 0);
    for (int i = 0; i < 5; ++i) {
        Sleep(150);  // the late copy has arrived
        ASSERT_EQ(ReadInformation(&address, handle), 0) << "exchange " << i;
        EXPECT_EQ(GetLastReceiveCount(), 18);
    }
    EXPECT_EQ(CloseNetPort(handle), 0);
}

// The connect waits for writability alone: a refused connect is seen only when the second
// runs out.
TEST_F(WinsockTest, NothingListeningFailsAfterOneSecond) {
    LoopbackReader bound;  // bound, not listening
    const auto start = Clock::now();
    EXPECT_EQ(OpenNetPort(bound.port(), "127.0.0.1", &address, &handle), VELMORA_ERR_COMM);
    const long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 950);
    EXPECT_LT(elapsed, 1800);
    EXPECT_EQ(handle, -1);
    EXPECT_TRUE(winsock.ReleaseIsLast());
}

TEST_F(WinsockTest, OnlyDottedDecimalAddressesAreTried) {
    LoopbackReader reader;
    reader.Listen();
    for (const char* text : {"localhost", "127.1", "0x7f.0.0.1", "127.0.0.1 ", ""}) {
        const auto start = Clock::now();
        EXPECT_EQ(OpenNetPort(reader.port(), text, &address, &handle), VELMORA_ERR_COMM) << text;
        EXPECT_LT(MsSince(start), 500) << text;
    }
    EXPECT_EQ(reader.requests, 0);
    EXPECT_TRUE(winsock.ReleaseIsLast());
}

TEST_F(WinsockTest, SilentReaderTimesOut) {
    LoopbackReader reader;
    reader.Listen(false);
    const auto start = Clock::now();
    EXPECT_EQ(OpenNetPort(reader.port(), "127.0.0.1", &address, &handle), VELMORA_ERR_COMM);
    const long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 3000);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(reader.requests, 1);
    EXPECT_TRUE(winsock.ReleaseIsLast());
}

TEST_F(WinsockTest, ActiveModeReadWaitsOneSecond) {
    LoopbackReader reader(20000);
    ASSERT_LT(reader.port(), 20000);
    reader.Listen(false);
    ASSERT_EQ(OpenNet(reader.port(), "127.0.0.1"), 0);
    std::vector<unsigned char> buffer(8000);
    int count = -1;
    const auto start = Clock::now();
    EXPECT_EQ(ReadActiveModeData(buffer.data(), &count, reader.port()), VELMORA_ERR_COMM);
    const long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 950);
    EXPECT_LT(elapsed, 1600);
    // A link made by OpenNet alone carries no open flag, so CloseNetPort leaves it be.
    EXPECT_EQ(CloseNetPort(reader.port()), 0);
    ASSERT_NE(link::Links().socket[reader.port()], os::kInvalidHandle);
    os::Current().TcpClose(link::Links().socket[reader.port()]);
    link::Links().socket[reader.port()] = os::kInvalidHandle;
    EXPECT_TRUE(winsock.ReleaseIsLast());
}

}  // namespace
}  // namespace velmora::testing
