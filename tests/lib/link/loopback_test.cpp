// The TCP link over the OS's own sockets, against a small reader served on loopback by a
// thread of the test.
#include <velmora.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/frames.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A socket bound to a free loopback port; `Listen` makes it accept one reader connection,
// which answers every request it reads with the identification answer of address 0x05.
class LoopbackReader {
  public:
    LoopbackReader() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackReader() {
        if (server_.joinable()) server_.join();
        if (fd_ >= 0) close(fd_);
    }
    LoopbackReader(const LoopbackReader&) = delete;
    LoopbackReader& operator=(const LoopbackReader&) = delete;

    int port() const { return port_; }

    void Listen() {
        listen(fd_, 1);
        server_ = std::thread([this] { Serve(); });
    }
    // Nothing listens on the port any more.
    void Release() {
        close(fd_);
        fd_ = -1;
    }

    std::atomic<int> requests{0};
    std::atomic<bool> sawClose{false};

  private:
    void Serve() {
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, 5000) != 1) return;
        const int peer = accept(fd_, nullptr, nullptr);
        if (peer < 0) return;
        const Bytes answer = Response(0x05, 0x21, 0, {1, 2, 3, 4, 5, 6, 7, 20, 9, 10, 11, 12});
        std::uint8_t bytes[256];
        for (;;) {
            pollfd wait{peer, POLLIN, 0};
            if (poll(&wait, 1, 5000) != 1) break;
            const ssize_t n = recv(peer, bytes, sizeof bytes, 0);
            if (n <= 0) {
                sawClose = n == 0;
                break;
            }
            requests++;
            // Split over two segments, as a reader's network module may send it.
            send(peer, answer.data(), 5, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            send(peer, answer.data() + 5, answer.size() - 5, MSG_NOSIGNAL);
        }
        close(peer);
    }

    int fd_ = -1;
    int port_ = 0;
    std::thread server_;
};

class LoopbackTcpTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLibraryState(); }
    void TearDown() override { ResetLibraryState(); }
};

TEST_F(LoopbackTcpTest, ConnectIdentifyExchangeAndClose) {
    LoopbackReader reader;
    ASSERT_GE(reader.port(), 1024);
    reader.Listen();
    unsigned char address = 0xFF;
    int handle = 0;
    ASSERT_EQ(OpenNetPort(reader.port(), "127.0.0.1", &address, &handle), 0);
    EXPECT_EQ(handle, reader.port());
    EXPECT_EQ(address, 0x05);

    unsigned short version = 0;
    unsigned char b[10] = {};
    EXPECT_EQ(GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                                   &b[6], &b[7], &b[8], &b[9], handle),
              0);
    EXPECT_EQ(b[5], 20);  // the scan time
    EXPECT_EQ(CloseNetPort(handle), 0);
    EXPECT_EQ(CloseNetPort(handle), 0);
}

TEST_F(LoopbackTcpTest, TheServerSeesTwoRequestsAndTheClose) {
    LoopbackReader reader;
    reader.Listen();
    unsigned char address = 0xFF;
    int handle = 0;
    ASSERT_EQ(OpenNetPort(reader.port(), "127.0.0.1", &address, &handle), 0);
    unsigned char clear = 0x05;
    EXPECT_EQ(ClearTagBuffer(&clear, handle), 0xEE);  // answered with the 0x21 frame
    EXPECT_EQ(CloseNetPort(handle), 0);
    const auto start = Clock::now();
    while (!reader.sawClose && MsSince(start) < 3000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(reader.sawClose);
    EXPECT_EQ(reader.requests, 2);
}

TEST_F(LoopbackTcpTest, NothingListeningGivesCommError) {
    LoopbackReader reader;
    const int port = reader.port();
    reader.Release();
    const auto start = Clock::now();
    EXPECT_EQ(OpenNet(port, "127.0.0.1"), 0x30);
    unsigned char address = 0xFF;
    int handle = 0;
    EXPECT_EQ(OpenNetPort(port, "127.0.0.1", &address, &handle), 0x30);
    EXPECT_EQ(handle, -1);
    EXPECT_LT(MsSince(start), 2500);
}

TEST_F(LoopbackTcpTest, AStringThatIsNotADottedDecimalAddressFailsAtOnce) {
    const auto start = Clock::now();
    for (const char* text : {"localhost", "1.2.3", "256.1.1.1", "", "127.0.0.1 "}) {
        EXPECT_EQ(OpenNet(6000, text), 0x30) << '"' << text << '"';
    }
    EXPECT_LT(MsSince(start), 100);
}

}  // namespace
}  // namespace velmora::testing
