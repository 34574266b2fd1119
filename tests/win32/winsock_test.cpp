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

// A socket bound to a free loopback port. Listen() accepts one connection and answers each
// request with an identification answer of address 0x05; Silent() accepts and never answers.
class LoopbackReader {
  public:
    // `below` > 0: a free port from 15000 up to below that number (ReadActiveModeData reads
    // TCP handles below 20000 only); otherwise any free port.
    explicit LoopbackReader(int below = 0) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int port = below > 0 ? 15000 : 0; port == 0 || port < below; ++port) {
            address.sin_port = htons(static_cast<u_short>(port));
            if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
            if (port == 0) break;
        }
        int size = sizeof address;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackReader() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        closesocket(socket_);
    }
    LoopbackReader(const LoopbackReader&) = delete;
    LoopbackReader& operator=(const LoopbackReader&) = delete;

    int port() const { return port_; }
    // `answer` false: never answer. `late_copy`: send every answer a second time, 50 ms
    // later, as a reader would that answered once more after the exchange had ended.
    void Listen(bool answer = true, bool late_copy = false) {
        listen(socket_, 1);
        server_ = std::thread([this, answer, late_copy] { Serve(answer, late_copy); });
    }
    std::atomic<int> requests{0};

  private:
    bool Readable(SOCKET socket) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket, &set);
        timeval limit{0, 50000};
        return select(0, &set, nullptr, nullptr, &limit) == 1;
    }
    void Serve(bool answer, bool late_copy) {
        while (!stop_ && !Readable(socket_)) {
        }
        if (stop_) return;
        const SOCKET peer = accept(socket_, nullptr, nullptr);
        if (peer == INVALID_SOCKET) return;
        const Bytes reply = Response(0x05, 0x21, 0, {1, 2, 3, 4, 5, 6, 7, 20, 9, 10, 11, 12});
        char bytes[256];
        while (!stop_) {
            if (!Readable(peer)) continue;
            const int n = recv(peer, bytes, sizeof bytes, 0);
            if (n <= 0) break;
            ++requests;
            if (!answer) continue;
            send(peer, reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size()),
                 0);
            if (late_copy) {
                Sleep(50);
                send(peer, reinterpret_cast<const char*>(reply.data()),
                     static_cast<int>(reply.size()), 0);
            }
        }
        closesocket(peer);
    }

    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread server_;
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
