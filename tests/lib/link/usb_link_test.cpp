// The USB link through the scripted USB driver: opening and slots, several readers, sends
// and chunk reads with their driver results and waits.
#include <velmora.h>

#include <gtest/gtest.h>

#include "link/exchange_state.h"
#include "link/link_table.h"
#include "tests/support/frames.h"
#include "tests/support/link_fixture.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/scripted_usb_driver.h"

namespace velmora::testing {
namespace {

// The scripted device records these request codes. The tests expect kStart once when a link opens,
// kSendFrame for a command frame, and kCount directly before a kTake while receiving.
constexpr unsigned int kSendFrame = 0x220000;
constexpr unsigned int kTake = 0x220004;
constexpr unsigned int kCount = 0x220008;
constexpr unsigned int kStart = 0x220014;

// The twelve data bytes match what GetInformation collects: a two-byte version and ten single
// values. OneReaderOpensOnSlotOneAndClosesOnce also expects a scanTime of 10 out of this data, so
// changing the bytes here can break that test.
Bytes IdentificationAnswer(std::uint8_t address) {
    return Response(address, 0x21, 0, {1, 2, 3, 4, 5, 6, 7, 10, 9, 10, 11, 12});
}

int GetInformation(unsigned char address, int handle) {
    unsigned short version = 0;
    unsigned char b[10] = {};
    return GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                                &b[7], &b[8], &b[9], handle);
}

class UsbLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes first because SetUsbDriver refuses with 0x35 while a USB link is open.
        ResetLibraryState();
        ASSERT_EQ(SetUsbDriver(&driver.table()), 0);
    }
    void TearDown() override {
        // Links go before the driver, for the same 0x35 reason, and both go while the driver
        // member still exists, since members are destroyed after TearDown.
        ResetLibraryState();
        SetUsbDriver(nullptr);
    }

    // Opens a link on the next free device, answering its identification from `address`.
    int OpenReader(ScriptedUsbDevice& device, std::uint8_t address) {
        // Queued before the open, because OpenUSBPort sends the identification and waits for its
        // answer within the one call. The device passed in must be the one the library will pick
        // next, or the open goes unanswered.
        device.AnswerNextSend(IdentificationAnswer(address));
        unsigned char caller = 0xFF;
        int handle = 0;
        EXPECT_EQ(OpenUSBPort(&caller, &handle), 0);
        EXPECT_EQ(caller, address);
        return handle;
    }

    // Declared before the driver, which is constructed with it and so must also be destroyed
    // first.
    ScriptedPlatform platform;
    ScriptedUsbDriver driver{platform};
};

// A plain TEST, because the fixture would install a driver. The value 77 shows that a failed open
// leaves the out-value alone, and the null pointer gives 0xFF rather than 0x30, so that check wins
// over the missing driver.
TEST(UsbWithoutDriver, OpenFailsWithoutWritingTheHandle) {
    ScriptedPlatform platform;
    ResetLibraryState();
    int slot = 77;
    EXPECT_EQ(OpenUSB(&slot), 0x30);
    EXPECT_EQ(slot, 77);
    unsigned char address = 0xFF;
    int handle = 77;
    EXPECT_EQ(OpenUSBPort(&address, &handle), 0x30);
    EXPECT_EQ(handle, 77);
    EXPECT_EQ(OpenUSB(nullptr), 0xFF);
}

TEST_F(UsbLinkTest, OneReaderOpensOnSlotOneAndClosesOnce) {
    ScriptedUsbDevice& device = driver.AddDevice();
    device.AnswerNextSend(IdentificationAnswer(0x00), 30);
    unsigned char address = 0xFF;
    int handle = 0;
    ASSERT_EQ(OpenUSBPort(&address, &handle), 0);
    // Slot 1 gives handle 256, so a handle is its slot plus 255; openFlag and device are indexed
    // by handle, usbSlotTaken by slot.
    EXPECT_EQ(handle, 256);
    EXPECT_EQ(address, 0x00);
    EXPECT_EQ(link::Exchange().scanTime, 10);
    EXPECT_EQ(link::Links().openFlag[256], 0);  // USB links do not use the open flag
    EXPECT_EQ(link::Links().usbSlotTaken[1], 1);
    EXPECT_FALSE(driver.enumerating);

    // The start request goes first, once, with a 32-bit zero; then the identification.
    ASSERT_GE(device.requests().size(), 2u);
    EXPECT_EQ(device.requests()[0].code, kStart);
    EXPECT_EQ(device.requests()[0].input, Bytes(4, 0));
    EXPECT_EQ(device.requests()[1].code, kSendFrame);
    EXPECT_EQ(device.requests()[1].waitMs, 50u);
    EXPECT_EQ(device.Sends(), std::vector<Bytes>{FromHex("04 FF 21 19 95")});

    EXPECT_EQ(CloseUSBPort(256), 0);
    EXPECT_EQ(device.closes, 1);
    EXPECT_EQ(CloseUSBPort(256), 0x30);
    EXPECT_EQ(device.closes, 1);
    // 100 and 1024 are refused with 0x37, while 600 gets 0x30, the same result as a slot already
    // closed.
    EXPECT_EQ(CloseUSBPort(100), 0x37);
    EXPECT_EQ(CloseUSBPort(1024), 0x37);
    EXPECT_EQ(CloseUSBPort(600), 0x30);  // a handle whose slot lies outside the table
}

TEST_F(UsbLinkTest, NoUsableDeviceGivesCommError) {
    int slot = 0;
    EXPECT_EQ(OpenUSB(&slot), 0x30);  // none present
    driver.AddGap();
    driver.AddDevice().refuseOpen = true;
    EXPECT_EQ(OpenUSB(&slot), 0x30);
    EXPECT_FALSE(driver.enumerating);
    driver.enumerationFails = true;
    EXPECT_EQ(OpenUSB(&slot), 0x30);
}

TEST_F(UsbLinkTest, OpenUsbPassesOverMissingAndRefusingInterfaces) {
    driver.AddGap();
    driver.AddDevice().refuseOpen = true;
    ScriptedUsbDevice& third = driver.AddDevice();
    int slot = 0;
    EXPECT_EQ(OpenUSB(&slot), 0);
    // Slots number the open links, not the interfaces: the third interface gets slot 1, stored
    // under handle 256.
    EXPECT_EQ(slot, 1);
    EXPECT_TRUE(third.isOpen);
    EXPECT_NE(link::Links().device[256], os::kInvalidHandle);
}

TEST_F(UsbLinkTest, AReaderThatDoesNotIdentifyIsClosedAndItsSlotFreed) {
    ScriptedUsbDevice& device = driver.AddDevice();
    unsigned char address = 0xFF;
    int handle = 0;
    EXPECT_EQ(OpenUSBPort(&address, &handle), 0x30);
    // Here a device was opened before the failure, so the handle is overwritten with -1; without a
    // driver it is left untouched.
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0xFF);
    EXPECT_EQ(device.Sends().size(), 2u);  // two identification attempts
    EXPECT_EQ(device.closes, 1);
    EXPECT_EQ(link::Links().usbSlotTaken[1], 0);
    EXPECT_EQ(link::Links().device[256], os::kInvalidHandle);
}

// Each open takes the first device no open link holds and the lowest free slot; closing a
// link frees both for the next open.
TEST_F(UsbLinkTest, SeveralReadersAtOnce) {
    ScriptedUsbDevice& first = driver.AddDevice();
    ScriptedUsbDevice& second = driver.AddDevice();
    ScriptedUsbDevice& third = driver.AddDevice();
    EXPECT_EQ(OpenReader(first, 0x01), 256);
    EXPECT_EQ(OpenReader(second, 0x02), 257);
    EXPECT_EQ(OpenReader(third, 0x03), 258);
    EXPECT_EQ(first.opens + second.opens + third.opens, 3);

    // Every device held: nothing to open, and the open links stay as they are.
    int slot = 0;
    EXPECT_EQ(OpenUSB(&slot), 0x30);
    EXPECT_EQ(first.opens + second.opens + third.opens, 3);

    second.AnswerNextSend(IdentificationAnswer(0x02));
    EXPECT_EQ(GetInformation(0x02, 257), 0);
    EXPECT_EQ(second.Sends().back(), Request(0x02, 0x21));
    EXPECT_EQ(first.Sends().size(), 1u);

    EXPECT_EQ(CloseUSBPort(257), 0);
    // Closing the middle link makes 2 the lowest free slot, so the handle is 257 again, while the
    // link on 258 stays usable throughout.
    EXPECT_EQ(OpenReader(second, 0x02), 257);
    EXPECT_EQ(second.opens, 2);
    third.AnswerNextSend(IdentificationAnswer(0x03));
    EXPECT_EQ(GetInformation(0x03, 258), 0);
}

TEST_F(UsbLinkTest, SendResultsAreTheDriversAndTheWaitIsFiftyMs) {
    ScriptedUsbDevice& device = driver.AddDevice();
    const int handle = OpenReader(device, 0x00);
    unsigned char frame[] = {0x04, 0x00, 0x21, 0xD9, 0x6A};
    struct Case {
        int driverResult;
        int expected;
        std::uint32_t elapsed;
    };
    // On the fake clock, -1 and -2 use up the whole 50 ms wait while 0 and -3 return at once; all
    // four results reach the caller unchanged.
    for (const Case& c : {Case{0, 0, 0}, Case{-1, -1, 50}, Case{-2, -2, 50}, Case{-3, -3, 0}}) {
        device.sendResult = c.driverResult;
        const std::uint32_t start = platform.now;
        EXPECT_EQ(SendDataToPort(frame, sizeof frame, handle), c.expected) << c.driverResult;
        EXPECT_EQ(platform.now - start, c.elapsed) << c.driverResult;
        EXPECT_EQ(device.requests().back().waitMs, 50u);
    }
    EXPECT_EQ(SendDataToPort(frame, sizeof frame, 257), 0x30);  // empty slot
    EXPECT_EQ(SendDataToPort(frame, sizeof frame, 900), 0x30);
}

// A driver that hands over nothing, or whose requests fail, makes the receive keep polling
// (sleeping between passes) until its limit.
TEST_F(UsbLinkTest, ChunkReadsThatBringNothingEndAtTheReceiveLimits) {
    ScriptedUsbDevice& device = driver.AddDevice();
    const int handle = OpenReader(device, 0x00);
    // Three passes: no fault, where the driver has nothing to hand over, then a failing count,
    // then a failing take. The cast is needed because the braced list takes its element type from
    // its members, and a bare nullptr has a type of its own.
    for (int* fault : {static_cast<int*>(nullptr), &device.countResult, &device.takeResult}) {
        if (fault != nullptr) *fault = -3;
        const std::size_t sleeps_before = platform.sleeps.size();
        const std::uint32_t start = platform.now;
        int count = -1;
        EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, handle), 0x30);
        EXPECT_EQ(platform.now - start, 1001u);
        EXPECT_EQ(count, 0);
        // Ninety sleeps in 1001 ms average about 11 ms at most, so the loop gives up the processor
        // between polls instead of spinning.
        EXPECT_GE(platform.sleeps.size() - sleeps_before, 90u);
        if (fault != nullptr) *fault = 0;
    }
    // A request that does not finish waits out its 500 ms, never more than the receive has.
    device.countResult = -1;
    const std::uint32_t start = platform.now;
    int count = 0;
    EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, handle), 0x30);
    EXPECT_EQ(platform.now - start, 1001u);
    for (const auto& request : device.requests()) {
        EXPECT_LE(request.waitMs, 500u);
    }
}

TEST_F(UsbLinkTest, AChunkTakesEveryWaitingByteAndAnswersInPiecesAreGathered) {
    ScriptedUsbDevice& device = driver.AddDevice();
    const int handle = OpenReader(device, 0x00);
    const Bytes data(200, 0x5A);
    // Response puts six bytes around the data (length, address, command, status and two CRC
    // bytes), so 200 become 206, cut into 150 and 56.
    const Bytes answer = Response(0x00, 0x21, 0, data);
    device.AnswerNextSendInChunks(
        {Bytes(answer.begin(), answer.begin() + 150), Bytes(answer.begin() + 150, answer.end())},
        {20, 40});
    // Skips the requests made while opening. At least two exist by then, so the index i - 1 below
    // stays in range.
    const std::size_t opening = device.requests().size();
    EXPECT_EQ(GetInformation(0x00, handle), 0);
    std::vector<unsigned int> takes;
    for (std::size_t i = opening; i < device.requests().size(); ++i) {
        const auto& request = device.requests()[i];
        if (request.code != kTake) continue;
        // Every take follows the question how many bytes are waiting.
        EXPECT_EQ(device.requests()[i - 1].code, kCount);
        if (request.outputLength != 0) takes.push_back(request.outputLength);
    }
    EXPECT_EQ(takes, (std::vector<unsigned int>{150, 56}));

    // The long-run receive, which reads a serial line byte by byte, takes whole chunks too.
    device.AnswerNextSend(Response(0x00, 0x32, 0, data), 30);
    unsigned char frame[] = {0x04, 0x00, 0x32, 0x00, 0x00};
    ASSERT_EQ(SendDataToPort(frame, sizeof frame, handle), 0);
    const std::size_t requests_before = device.requests().size();
    int count = 0;
    EXPECT_EQ(GetDataFromPort2(link::Exchange().rx, &count, handle), 0);
    EXPECT_EQ(count, 206);
    EXPECT_EQ(device.requests().back().code, kTake);
    EXPECT_EQ(device.requests().back().outputLength, 206u);
    // Counted from after the send, this covers the receive alone: reading 206 bytes one at a time
    // would take at least 206 requests.
    EXPECT_LT(device.requests().size() - requests_before, 12u);
}

// An empty slot gives 0x37 on a receive, but 0x30 in the test for sends.
TEST_F(UsbLinkTest, AReceiveOnAnEmptySlotIsRefused) {
    int count = 5;
    EXPECT_EQ(GetDataFromPort(link::Exchange().rx, &count, 256), 0x37);
    EXPECT_EQ(GetInventoryDataFromPort1(link::Exchange().rx, &count, 300), 0x37);
}

TEST_F(UsbLinkTest, TheDriverIsReplacedOnlyWhileNoUsbLinkIsOpen) {
    ScriptedUsbDevice& device = driver.AddDevice();
    VelmoraUsbDriver incomplete = driver.table();
    // One missing function is enough for the table to be refused. The driver from SetUp stays in
    // place, and the open that follows relies on it.
    incomplete.control = nullptr;
    EXPECT_EQ(SetUsbDriver(&incomplete), 0xFF);
    const int handle = OpenReader(device, 0x00);
    EXPECT_EQ(SetUsbDriver(nullptr), 0x35);
    EXPECT_EQ(CloseUSBPort(handle), 0);
    EXPECT_EQ(SetUsbDriver(nullptr), 0);
    int slot = 0;
    EXPECT_EQ(OpenUSB(&slot), 0x30);  // no default driver on this system
}

}  // namespace
}  // namespace velmora::testing
