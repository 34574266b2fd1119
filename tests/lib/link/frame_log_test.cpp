// The frame log over the scripted platform's in-memory files: the switch decided at open,
// the per-minute file, the exact line text, one line per frame sent and per chunk received,
// and passwords masked.
#include <velmora.h>

#include <gtest/gtest.h>

#include <string>

#include "link/exchange_state.h"
#include "link/frame_log.h"
#include "link/link_table.h"
#include "link/transaction.h"
#include "tests/support/frames.h"
#include "tests/support/link_fixture.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/scripted_usb_driver.h"

namespace velmora::testing {
namespace {

constexpr const char* kMinuteFile = "2403071530.log";  // 7 March 2024, 15:30

Bytes IdentificationAnswer(std::uint8_t address) {
    return Response(address, 0x21, 0, {1, 2, 3, 4, 5, 6, 7, 10, 9, 10, 11, 12});
}

// "[15:30:12 045]; W ; 04 FF 21 19 95 ; " and the line end.
std::string Line(char prefix, const Bytes& bytes, const char* stamp = "[15:30:12 045]; ") {
    std::string line = stamp;
    line += prefix;
    line += " ; ";
    if (!bytes.empty()) line += Hex(bytes) + " ";
    return line + "; \n";
}

int GetInformation(unsigned char address, int handle) {
    unsigned short version = 0;
    unsigned char b[10] = {};
    return GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                                &b[7], &b[8], &b[9], handle);
}

class FrameLogTest : public ::testing::Test {
  protected:
    static constexpr int kPort = 3;
    void SetUp() override { ResetLibraryState(); }
    void TearDown() override {
        ResetLibraryState();
        SetUsbDriver(nullptr);
    }

    void OpenSerial() {
        reader.AnswerNextWrite(IdentificationAnswer(0x00));
        unsigned char address = 0xFF;
        int handle = 0;
        ASSERT_EQ(OpenComPort(kPort, &address, VELMORA_BAUD_57600, &handle), 0);
    }

    ScriptedPlatform platform;
    ScriptedPeer& reader = platform.AddSerial("scripted:COM3");
};

TEST_F(FrameLogTest, WithoutTheSwitchFileNothingIsWritten) {
    OpenSerial();
    reader.AnswerNextWrite(IdentificationAnswer(0x00));
    EXPECT_EQ(GetInformation(0x00, kPort), 0);
    EXPECT_TRUE(platform.files.empty());
}

// The open's own identification goes out before the switch is probed, so the log starts
// with the first command after it.
TEST_F(FrameLogTest, OneSentLineAndOneLinePerReceivedChunk) {
    platform.readableFiles.insert("writelog.txt");
    OpenSerial();
    EXPECT_TRUE(platform.files.empty());
    const Bytes answer = IdentificationAnswer(0x00);
    const Bytes first(answer.begin(), answer.begin() + 2);
    const Bytes second(answer.begin() + 2, answer.begin() + 9);
    const Bytes third(answer.begin() + 9, answer.end());
    reader.AnswerNextWriteInChunks({first, second, third}, {20, 20, 20});
    ASSERT_EQ(GetInformation(0x00, kPort), 0);
    ASSERT_EQ(platform.files.size(), 1u);
    EXPECT_EQ(platform.files[kMinuteFile], Line('W', FromHex("04 00 21 D9 6A")) + Line('R', first) +
                                               Line('R', second) + Line('R', third));
}

TEST_F(FrameLogTest, TheLineFormat) {
    char line[128];
    const std::uint8_t bytes[] = {0x0A, 0x0B};
    std::size_t length = link::FormatFrameLogLine(line, sizeof line, 9, 5, 7, 3,
                                                  link::FrameDirection::Received, bytes, 2);
    EXPECT_EQ(std::string(line, length), "[09:05:07 003]; R ; 0A 0B ; \n");
    length = link::FormatFrameLogLine(line, sizeof line, 23, 59, 59, 950,
                                      link::FrameDirection::Sent, bytes, 0);
    EXPECT_EQ(std::string(line, length), "[23:59:59 950]; W ; ; \n");
    // A line too long for the area keeps its end; one too short for the stamp stays empty.
    length =
        link::FormatFrameLogLine(line, 26, 9, 5, 7, 3, link::FrameDirection::Received, bytes, 2);
    EXPECT_EQ(std::string(line, length), "[09:05:07 003]; R ; ; \n");
    EXPECT_EQ(
        link::FormatFrameLogLine(line, 10, 9, 5, 7, 3, link::FrameDirection::Received, bytes, 2),
        0u);
    EXPECT_EQ(line[0], '\0');
}

TEST_F(FrameLogTest, TheSwitchIsDecidedAtEachOpen) {
    platform.readableFiles.insert("writelog.txt");
    OpenSerial();
    platform.readableFiles.clear();  // removing the file changes nothing until the next open
    reader.AnswerNextWrite(IdentificationAnswer(0x00));
    ASSERT_EQ(GetInformation(0x00, kPort), 0);
    EXPECT_EQ(platform.files.size(), 1u);

    // A bare OpenCom does not probe: the flag of the earlier open stays.
    ASSERT_EQ(CloseSpecComPort(kPort), 0);
    ASSERT_EQ(OpenCom(kPort, VELMORA_BAUD_57600), 0);
    EXPECT_EQ(link::Links().logFlag[kPort], 1);
    ASSERT_EQ(CloseSpecComPort(kPort), 0);

    OpenSerial();
    EXPECT_EQ(link::Links().logFlag[kPort], 0);
    platform.files.clear();
    reader.AnswerNextWrite(IdentificationAnswer(0x00));
    ASSERT_EQ(GetInformation(0x00, kPort), 0);
    EXPECT_TRUE(platform.files.empty());
}

TEST_F(FrameLogTest, AFrameAndItsAnswerAcrossMidnightLandInTwoFiles) {
    platform.readableFiles.insert("writelog.txt");
    OpenSerial();
    platform.localTime = {2024, 12, 31, 23, 59, 59, 950};
    unsigned char frame[] = {0x04, 0x00, 0x21, 0xD9, 0x6A};
    ASSERT_EQ(SendDataToPort(frame, sizeof frame, kPort), 0);
    platform.localTime = {2025, 1, 1, 0, 0, 0, 10};
    const Bytes answer = IdentificationAnswer(0x00);
    reader.Arrive(answer);
    int count = 0;
    ASSERT_EQ(GetDataFromPort(link::Exchange().rx, &count, kPort), 0);
    EXPECT_EQ(platform.files["2412312359.log"],
              Line('W', Bytes(frame, frame + 5), "[23:59:59 950]; "));
    EXPECT_EQ(platform.files["2501010000.log"], Line('R', answer, "[00:00:00 010]; "));
}

TEST_F(FrameLogTest, UnaskedBytesReadInActiveModeAreLogged) {
    platform.readableFiles.insert("writelog.txt");
    OpenSerial();
    reader.Arrive({0x0A, 0x0B});
    unsigned char buffer[1000];
    int count = 0;
    ASSERT_EQ(ReadActiveModeData(buffer, &count, kPort), 0);
    EXPECT_EQ(platform.files[kMinuteFile], "[15:30:12 045]; R ; 0A 0B ; \n");
}

// A request with passwords, built and run as every command runs it: the wire carries the
// bytes, the log shows "**" in their place.
int SendWithPassword(std::uint8_t* address, int handle) {
    static const std::uint8_t kPassword[4] = {0x12, 0x34, 0x56, 0x78};
    static const std::uint8_t kEpc[2] = {0xE2, 0x00};
    static constexpr link::Command kKill{.code = 0x05};
    return link::Transact(kKill, address, link::TableContext(handle),
                          link::Request{}.Byte(1).Bytes(kEpc, 2).Secret(kPassword, 4));
}

TEST_F(FrameLogTest, PasswordsAreMaskedInSentLines) {
    platform.readableFiles.insert("writelog.txt");
    OpenSerial();
    reader.AnswerNextWrite(Response(0x00, 0x05, 0));
    std::uint8_t address = 0x00;
    ASSERT_EQ(SendWithPassword(&address, kPort), 0);
    const Bytes sent = Request(0x00, 0x05, {0x01, 0xE2, 0x00, 0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(reader.LastWrite(), sent);
    const std::string masked =
        "[15:30:12 045]; W ; 0B 00 05 01 E2 00 ** ** ** ** " + Hex({sent[10], sent[11]}) + " ; \n";
    EXPECT_EQ(platform.files[kMinuteFile], masked + Line('R', Response(0x00, 0x05, 0)));

    // A frame sent as it stands, outside a request, is logged as it stands.
    platform.files.clear();
    unsigned char frame[] = {0x04, 0x00, 0x21, 0xD9, 0x6A};
    ASSERT_EQ(SendDataToPort(frame, sizeof frame, kPort), 0);
    EXPECT_EQ(platform.files[kMinuteFile], Line('W', Bytes(frame, frame + 5)));
}

class TcpFrameLogTest : public FrameLogTest {
  protected:
    static constexpr int kTcpPort = 6000;
    void OpenTcp() {
        peer.AnswerNextWrite(IdentificationAnswer(0x00));
        unsigned char address = 0xFF;
        int handle = 0;
        ASSERT_EQ(OpenNetPort(kTcpPort, "10.1.1.1", &address, &handle), 0);
    }
    ScriptedPeer& peer = platform.AddTcpPeer("10.1.1.1", kTcpPort);
};

TEST_F(TcpFrameLogTest, EachSegmentIsOneReceivedLineAndPasswordsAreMasked) {
    platform.readableFiles.insert("writelog.txt");
    OpenTcp();
    const Bytes answer = IdentificationAnswer(0x00);
    const Bytes first(answer.begin(), answer.begin() + 10);
    const Bytes second(answer.begin() + 10, answer.end());
    peer.AnswerNextWriteInChunks({first, second}, {30, 30});
    ASSERT_EQ(GetInformation(0x00, kTcpPort), 0);
    EXPECT_EQ(platform.files[kMinuteFile],
              Line('W', Request(0x00, 0x21)) + Line('R', first) + Line('R', second));

    platform.files.clear();
    peer.AnswerNextWrite(Response(0x00, 0x05, 0));
    std::uint8_t address = 0x00;
    ASSERT_EQ(SendWithPassword(&address, kTcpPort), 0);
    EXPECT_NE(platform.files[kMinuteFile].find("01 E2 00 ** ** ** ** "), std::string::npos);
    EXPECT_EQ(peer.LastWrite(), Request(0x00, 0x05, {0x01, 0xE2, 0x00, 0x12, 0x34, 0x56, 0x78}));
}

TEST_F(FrameLogTest, AUsbLinkLogsOnlyReceivedChunks) {
    ScriptedUsbDriver driver(platform);
    ScriptedUsbDevice& device = driver.AddDevice();
    ASSERT_EQ(SetUsbDriver(&driver.table()), 0);
    platform.readableFiles.insert("writelog.txt");
    device.AnswerNextSend(IdentificationAnswer(0x00));
    unsigned char address = 0xFF;
    int handle = 0;
    ASSERT_EQ(OpenUSBPort(&address, &handle), 0);
    const Bytes answer = IdentificationAnswer(0x00);
    device.AnswerNextSend(answer, 20);
    ASSERT_EQ(GetInformation(0x00, handle), 0);
    EXPECT_EQ(platform.files[kMinuteFile], Line('R', answer));
}

}  // namespace
}  // namespace velmora::testing
