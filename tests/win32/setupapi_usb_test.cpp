// The SetupAPI/DeviceIoControl USB driver: no device of the reader's interface class is
// present under Wine, so opening answers 0x30; the overlapped request handling is exercised
// on a named pipe, whose listen request stays pending until a client comes.
#include <windows.h>

#include <velmora.h>

#include <gtest/gtest.h>

#include "link/usb_driver.h"
#include "tests/support/link_fixture.h"
#include "tests/win32/wine_serial.h"

namespace velmora::testing {
namespace {

class SetupApiUsbTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLibraryState(); }
    void TearDown() override { ResetLibraryState(); }
};

TEST_F(SetupApiUsbTest, IsTheDefaultDriver) {
    EXPECT_EQ(link::UsbDriver(), link::DefaultUsbDriver());
    ASSERT_NE(link::DefaultUsbDriver(), nullptr);
}

TEST_F(SetupApiUsbTest, NoDeviceOfTheClass) {
    const VelmoraUsbDriver& driver = *link::DefaultUsbDriver();
    ASSERT_EQ(driver.begin_enumeration(driver.context), 0);
    std::intptr_t device = -1;
    EXPECT_EQ(driver.open_device(driver.context, 0, &device), 1);
    EXPECT_EQ(device, -1);
    driver.end_enumeration(driver.context);

    int slot = 77;
    EXPECT_EQ(OpenUSB(&slot), VELMORA_ERR_COMM);
    EXPECT_EQ(slot, 77);
    unsigned char address = 0xFF;
    int handle = 12345;
    EXPECT_EQ(OpenUSBPort(&address, &handle), VELMORA_ERR_COMM);
    EXPECT_EQ(handle, 12345);
    EXPECT_EQ(CloseUSBPort(256), VELMORA_ERR_COMM);
}

class PendingRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pipe = CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1,
                                64, 64, 0, nullptr);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    }
    int Control(unsigned int code, unsigned int waitMs, unsigned int* transferred) {
        const VelmoraUsbDriver& driver = *link::DefaultUsbDriver();
        return driver.control(driver.context, reinterpret_cast<std::intptr_t>(pipe), code, nullptr,
                              0, nullptr, 0, transferred, waitMs);
    }

    static constexpr const wchar_t* kName = L"\\\\.\\pipe\\velmora-usb-driver-test";
    static constexpr unsigned int kListen = 0x110008;  // FSCTL_PIPE_LISTEN
    HANDLE pipe = INVALID_HANDLE_VALUE;
};

// A request that does not finish within its wait gives -1 and is cancelled before the call
// returns: the pipe is free to listen again at once.
TEST_F(PendingRequestTest, UnfinishedRequestIsCancelled) {
    unsigned int transferred = 99;
    const auto start = Clock::now();
    EXPECT_EQ(Control(kListen, 50, &transferred), -1);
    const long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 45);
    EXPECT_LT(elapsed, 500);
    EXPECT_EQ(transferred, 0u);
    EXPECT_EQ(Control(kListen, 50, &transferred), -1);
}

TEST_F(PendingRequestTest, RequestFinishedWithinTheWait) {
    unsigned int transferred = 99;
    std::thread client([] {
        Sleep(30);
        const HANDLE end =
            CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        Sleep(200);
        if (end != INVALID_HANDLE_VALUE) CloseHandle(end);
    });
    EXPECT_EQ(Control(kListen, 2000, &transferred), 0);
    client.join();
}

TEST_F(PendingRequestTest, RefusedRequest) {
    unsigned int transferred = 0;
    EXPECT_EQ(Control(0x220008, 50, &transferred), -3);  // not a pipe request
}

}  // namespace
}  // namespace velmora::testing
