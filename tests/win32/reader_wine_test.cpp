// The reader API on Windows: serial readers by COM name through Wine's COM mapping (against
// host/wine_serial_peer), TCP readers by address and by host name through the resolver.
#include <gtest/gtest.h>

#include <string>

#include <velmora/reader.h>

#include "tests/win32/loopback_reader.h"
#include "tests/win32/wine_serial.h"

namespace velmora::testing {
namespace {

// The test's peer needs Windows Sockets started for its own sockets.
class WithWinsock : public ::testing::Test {
  protected:
    WithWinsock() {
        // Winsock counts startups per process, so this one pairs with the WSACleanup in the
        // destructor. The fixture outlives the test body, so a LoopbackReader local to the test
        // closes its socket before that cleanup.
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WithWinsock() override { WSACleanup(); }
};

TEST_F(WithWinsock, ReaderOpensByAddressAndByName) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        // Each pass needs its own peer, because a LoopbackReader accepts a single connection and
        // its thread ends with it.
        LoopbackReader peer(20000);
        peer.Listen();
        const std::string uri = "tcp://" + std::string(host) + ":" + std::to_string(peer.port());
        velmora_reader* reader = nullptr;
        velmora_error_detail detail{};
        ASSERT_EQ(velmora_open(uri.c_str(), &reader, &detail), VELMORA_SUCCESS)
            << uri << ": " << detail.message;
        velmora_reader_info info{};
        ASSERT_EQ(velmora_get_info(reader, &info), VELMORA_SUCCESS);
        EXPECT_EQ(info.address, 0x05);
        // The peer's answer carries 20 as its eighth data byte, and the API reports it in units of
        // 100 ms: 20 x 100 = 2000.
        EXPECT_EQ(info.scan_time_ms, 2000);
        velmora_close(reader);
    }
}

TEST_F(WithWinsock, ReaderThatStaysSilentIsNoAnswer) {
    LoopbackReader silent(20000);
    // The peer still accepts the connection and reads the requests, so the open fails for want of
    // an answer and not because the connection was refused.
    silent.Listen(false);
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    const std::string uri = "tcp://127.0.0.1:" + std::to_string(silent.port());
    EXPECT_EQ(velmora_open(uri.c_str(), &reader, &detail), VELMORA_ERROR_NO_ANSWER);
    EXPECT_NE(std::string(detail.message).find("no reader answered"), std::string::npos)
        << detail.message;
    // A failed open leaves the pointer null, so there is nothing to close here.
    EXPECT_EQ(reader, nullptr);
}

TEST(ReaderOnWindows, OpensASerialReaderByItsComName) {
    const int port = WineSerialPort("reader");
    const int silent = WineSerialPort("silent");
    if (port == 0 || silent == 0) {
        GTEST_SKIP() << "VELMORA_WINE_SERIAL is not set: run scripts/test-windows.sh";
    }
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    const std::string uri = "serial:COM" + std::to_string(port) + "?baud=115200";
    ASSERT_EQ(velmora_open(uri.c_str(), &reader, &detail), VELMORA_SUCCESS) << detail.message;
    velmora_reader_info info{};
    EXPECT_EQ(velmora_get_info(reader, &info), VELMORA_SUCCESS);
    velmora_close(reader);

    const std::string quiet = "serial:COM" + std::to_string(silent);
    EXPECT_EQ(velmora_open(quiet.c_str(), &reader, &detail), VELMORA_ERROR_NO_ANSWER);
    // Unlike the silent port, which opens but never answers, this number is expected to have no
    // device mapped, so the error differs.
    EXPECT_EQ(velmora_open("serial:COM199", &reader, &detail), VELMORA_ERROR_NOT_FOUND)
        << detail.message;
}

}  // namespace
}  // namespace velmora::testing
