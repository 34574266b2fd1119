// The Win32 serial path through Wine's COM mapping: CreateFileW on "\\.\COMn", the line
// and time-outs set through the communications API, synchronous reads and writes, purging,
// the queued-bytes read and the frame log, against host/wine_serial_peer on a
// pseudo-terminal.
#include <windows.h>

#include <velmora.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "link/exchange_state.h"
#include "link/link_table.h"
#include "link/platform.h"
#include "link/serial_link.h"
#include "tests/support/link_fixture.h"
#include "tests/win32/wine_serial.h"

namespace velmora::testing {
namespace {

struct Line {
    DWORD baud;
    BYTE byteSize, parity, stopBits;
};

Line LineOf(int port) {
    DCB control{};
    control.DCBlength = sizeof control;
    EXPECT_TRUE(GetCommState(reinterpret_cast<HANDLE>(link::Links().device[port]), &control));
    return {control.BaudRate, control.ByteSize, control.Parity, control.StopBits};
}

COMMTIMEOUTS TimeoutsOf(int port) {
    COMMTIMEOUTS timeouts{};
    EXPECT_TRUE(GetCommTimeouts(reinterpret_cast<HANDLE>(link::Links().device[port]), &timeouts));
    return timeouts;
}

void ExpectTimeouts(int port, const os::SerialTimeouts& expected) {
    const COMMTIMEOUTS set = TimeoutsOf(port);
    EXPECT_EQ(set.ReadIntervalTimeout, expected.readIntervalMs);
    EXPECT_EQ(set.ReadTotalTimeoutMultiplier, expected.readTotalMultiplierMs);
    EXPECT_EQ(set.ReadTotalTimeoutConstant, expected.readTotalConstantMs);
    EXPECT_EQ(set.WriteTotalTimeoutMultiplier, expected.writeTotalMultiplierMs);
    EXPECT_EQ(set.WriteTotalTimeoutConstant, expected.writeTotalConstantMs);
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A request of the peer's: `cmd` with the 16-bit `value` as Data.
void SendPeerRequest(std::uint8_t cmd, unsigned value, int handle) {
    unsigned char request[7] = {0x06,
                                0x00,
                                cmd,
                                static_cast<unsigned char>(value & 0xFF),
                                static_cast<unsigned char>(value >> 8),
                                0,
                                0};
    GetCRC(request, 5);
    ASSERT_EQ(SendDataToPort(request, sizeof request, handle), 0);
}

int ReadInformation(unsigned char* address, int handle) {
    std::array<unsigned char, 10> b{};
    unsigned short version = 0;
    return GetReaderInformation(address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                                &b[7], &b[8], &b[9], handle);
}

class WineSerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!WineSerialPeerRunning())
            GTEST_SKIP() << "VELMORA_WINE_SERIAL is not set: run scripts/test-windows.sh";
        reader = WineSerialPort("reader");
        split = WineSerialPort("split");
        silent = WineSerialPort("silent");
        ASSERT_NE(reader, 0);
        ASSERT_NE(split, 0);
        ASSERT_NE(silent, 0);
        ResetLibraryState();
    }
    void TearDown() override { ResetLibraryState(); }

    int reader = 0, split = 0, silent = 0;
    unsigned char address = 0xFF;
    int handle = 0;
};

TEST_F(WineSerialTest, OpenConfigureIdentifyExchangeAndClose) {
    ASSERT_EQ(OpenComPort(reader, &address, VELMORA_BAUD_115200, &handle), 0);
    EXPECT_EQ(handle, reader);
    EXPECT_EQ(address, 0x00);
    EXPECT_EQ(link::Exchange().scanTime, 12);
    const Line line = LineOf(reader);
    EXPECT_EQ(line.baud, 115200u);
    EXPECT_EQ(line.byteSize, 8);
    EXPECT_EQ(line.parity, NOPARITY);
    EXPECT_EQ(line.stopBits, ONESTOPBIT);
    ExpectTimeouts(reader, link::kOpenTimeouts);

    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(ReadInformation(&address, handle), 0);
    EXPECT_EQ(OpenComPort(reader, &address, VELMORA_BAUD_115200, &handle),
              VELMORA_ERR_ALREADY_OPEN);
    ASSERT_EQ(CloseSpecComPort(reader), 0);
    EXPECT_EQ(ReadInformation(&address, reader), VELMORA_ERR_INVALID_HANDLE);
    ASSERT_EQ(OpenComPort(reader, &address, VELMORA_BAUD_9600, &handle), 0);
    EXPECT_EQ(LineOf(reader).baud, 9600u);
    EXPECT_EQ(CloseComPort(), 0);
    EXPECT_EQ(link::Links().device[reader], os::kInvalidHandle);
}

TEST_F(WineSerialTest, BaudIndexesOfTheOpen) {
    ASSERT_EQ(OpenCom(reader, 4), 0);
    EXPECT_EQ(LineOf(reader).baud, 57600u);
    ASSERT_EQ(CloseSpecComPort(reader), 0);
    ASSERT_EQ(OpenCom(reader, 9), 0);  // outside the table: the rate the port had
    EXPECT_EQ(LineOf(reader).baud, 57600u);
    ASSERT_EQ(CloseSpecComPort(reader), 0);
    ASSERT_EQ(OpenCom(reader, 1), 0);
    EXPECT_EQ(LineOf(reader).baud, 19200u);
}

// Wine does not enforce the no-sharing mode on a serial device (a second CreateFileW on it
// succeeds), so only the open of a COM number with no device behind it is checked here.
TEST_F(WineSerialTest, ComNumberWithoutADeviceIsNotOpened) {
    EXPECT_EQ(OpenCom(254, VELMORA_BAUD_57600), VELMORA_ERR_INVALID_HANDLE);
    EXPECT_EQ(link::Links().device[254], os::kInvalidHandle);
    int count = 0;
    EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, 254), VELMORA_ERR_INVALID_HANDLE);
}

// Each read of 100 bytes on an idle line waits 5 x 100 + 10 ms, so two identification
// attempts of two reads each take just over 2 s.
TEST_F(WineSerialTest, SilentPortFailsAfterTwoAttempts) {
    const auto start = Clock::now();
    EXPECT_EQ(OpenComPort(silent, &address, VELMORA_BAUD_57600, &handle), VELMORA_ERR_COMM);
    const long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 3000);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0xFF);
    EXPECT_EQ(link::Links().device[silent], os::kInvalidHandle);
}

TEST_F(WineSerialTest, IdleReadWaitsWhatTheTimeoutsGive) {
    ASSERT_EQ(OpenCom(silent, VELMORA_BAUD_57600), 0);
    const os::NativeHandle device = link::Links().device[silent];
    std::uint8_t bytes[100];
    auto start = Clock::now();
    EXPECT_EQ(os::Current().SerialRead(device, bytes, sizeof bytes, 510), 0);
    long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 490);
    EXPECT_LT(elapsed, 800);

    ASSERT_EQ(link::ConfigureSerialPort(silent, 0, link::kBaudChangeTimeouts, os::Purge::ClearOnly),
              0);
    ExpectTimeouts(silent, link::kBaudChangeTimeouts);
    start = Clock::now();
    EXPECT_EQ(os::Current().SerialRead(device, bytes, sizeof bytes, 1010), 0);
    elapsed = MsSince(start);
    EXPECT_GE(elapsed, 990);
    EXPECT_LT(elapsed, 1400);
}

TEST_F(WineSerialTest, BaudChangeSwitchesThePort) {
    ASSERT_EQ(OpenComPort(reader, &address, VELMORA_BAUD_57600, &handle), 0);
    EXPECT_EQ(SetBaudRate(&address, 6, handle), 0);
    EXPECT_EQ(LineOf(reader).baud, 115200u);
    ExpectTimeouts(reader, link::kBaudChangeTimeouts);
    EXPECT_EQ(ReadInformation(&address, handle), 0);
    // Index 3 reaches the reader but the host keeps its rate.
    EXPECT_EQ(SetBaudRate(&address, 3, handle), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(LineOf(reader).baud, 115200u);
}

TEST_F(WineSerialTest, AnswerInTwoPartsIsAssembledAndEndsWithItsLastByte) {
    ASSERT_EQ(OpenComPort(split, &address, VELMORA_BAUD_57600, &handle), 0);
    const auto start = Clock::now();
    ASSERT_EQ(ReadInformation(&address, handle), 0);
    const long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 440);
    EXPECT_LT(elapsed, 800);
    EXPECT_EQ(GetLastReceiveCount(), 18);
}

TEST_F(WineSerialTest, IncompleteAnswerEndsAtTheOverallLimit) {
    ASSERT_EQ(OpenComPort(reader, &address, VELMORA_BAUD_57600, &handle), 0);
    SendPeerRequest(0x7D, 0, handle);
    int count = 0;
    const auto start = Clock::now();
    EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, handle), VELMORA_ERR_COMM);
    const long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 2700);
    EXPECT_EQ(count, 3);
}

// Bytes left queued from an earlier exchange are purged before the next request goes out.
TEST_F(WineSerialTest, StaleBytesArePurgedBeforeASend) {
    ASSERT_EQ(OpenComPort(reader, &address, VELMORA_BAUD_57600, &handle), 0);
    SendPeerRequest(0x7E, 50, handle);
    SleepMs(300);
    EXPECT_EQ(ReadInformation(&address, handle), 0);
    EXPECT_EQ(GetLastReceiveCount(), 18);
}

// ClearCommError reports what is queued; at most 1000 bytes are taken per call and the
// rest stays for the next one.
TEST_F(WineSerialTest, ActiveModeDataReadsWhatIsQueued) {
    ASSERT_EQ(OpenComPort(reader, &address, VELMORA_BAUD_57600, &handle), 0);
    std::vector<unsigned char> buffer(2000);
    int count = -1;
    EXPECT_EQ(ReadActiveModeData(buffer.data(), &count, handle), VELMORA_NO_ACTIVE_DATA);
    EXPECT_EQ(count, 0);

    SendPeerRequest(0x7E, 1500, handle);
    SleepMs(500);
    const auto start = Clock::now();
    ASSERT_EQ(ReadActiveModeData(buffer.data(), &count, handle), 0);
    EXPECT_LT(MsSince(start), 200);  // no waiting for more
    ASSERT_EQ(count, 1000);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(buffer[static_cast<std::size_t>(i)], i & 0xFF);
    ASSERT_EQ(ReadActiveModeData(buffer.data(), &count, handle), 0);
    ASSERT_EQ(count, 500);
    EXPECT_EQ(buffer[0], 1000 & 0xFF);
    EXPECT_EQ(ReadActiveModeData(buffer.data(), &count, handle), VELMORA_NO_ACTIVE_DATA);
    EXPECT_EQ(count, 0);
}

TEST_F(WineSerialTest, PurgeClearOnlyDropsTheInputQueue) {
    ASSERT_EQ(OpenComPort(reader, &address, VELMORA_BAUD_57600, &handle), 0);
    SendPeerRequest(0x7E, 300, handle);
    SleepMs(300);
    const os::NativeHandle device = link::Links().device[reader];
    os::Current().SerialPurge(device, os::Purge::ClearOnly);
    std::uint8_t bytes[100];
    EXPECT_EQ(os::Current().SerialReadQueued(device, bytes, sizeof bytes), 0);
}

// The frame log is written in text mode: every line ends with CR LF.
TEST_F(WineSerialTest, FrameLogLinesEndWithCrLf) {
    namespace fs = std::filesystem;
    const fs::path previous = fs::current_path();
    const fs::path directory = fs::temp_directory_path() / "velmora-framelog-test";
    fs::remove_all(directory);
    fs::create_directories(directory);
    fs::current_path(directory);
    {
        // The switch file is found while another handle holds it open for writing.
        std::ofstream holder("writelog.txt");
        ASSERT_EQ(OpenComPort(reader, &address, VELMORA_BAUD_57600, &handle), 0);
    }
    EXPECT_EQ(link::Links().logFlag[reader], 1);
    ASSERT_EQ(ReadInformation(&address, handle), 0);
    ASSERT_EQ(CloseSpecComPort(reader), 0);

    std::string text;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().extension() != ".log") continue;
        EXPECT_EQ(entry.path().stem().string().size(), 10u);
        std::ifstream file(entry.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    fs::current_path(previous);
    fs::remove_all(directory);

    // The open's own identification exchange runs before the switch file is probed.
    EXPECT_NE(text.find("; W ; 04 00 21 D9 6A ; \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; R ; 11 00 21 00 "), std::string::npos) << text;
    std::size_t lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ASSERT_GT(at, 0u);
        EXPECT_EQ(text[at - 1], '\r');
        ++lines;
    }
    EXPECT_GE(lines, 2u);  // the request sent, its answer received
}

}  // namespace
}  // namespace velmora::testing
