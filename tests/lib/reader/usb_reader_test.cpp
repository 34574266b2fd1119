// USB readers by their index in the USB driver's enumeration, through the driver seam, with
// the simulated reader's USB device set as the driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <velmora.h>
#include <velmora/reader.h>

#include "sim/simulated_reader.h"
#include "sim/usb_device_set.h"

namespace {

std::shared_ptr<velmora::sim::SimulatedReader> ReaderAt(std::uint8_t address) {
    auto reader = std::make_shared<velmora::sim::SimulatedReader>();
    reader->WithState([&](velmora::sim::ReaderState& s) { s.settings.address = address; });
    return reader;
}

class UsbReaders : public ::testing::Test {
  protected:
    void SetUp() override {
        set_.AddDevice(ReaderAt(0x11));
        set_.AddDevice(ReaderAt(0x22));
        ASSERT_EQ(SetUsbDriver(set_.driver()), 0);
    }
    void TearDown() override { SetUsbDriver(nullptr); }
    velmora::sim::UsbDeviceSet set_;
};

TEST_F(UsbReaders, EachIndexIsItsOwnReader) {
    velmora_reader* first = nullptr;
    velmora_reader* second = nullptr;
    velmora_error_detail detail{};
    ASSERT_EQ(velmora_open("usb:0", &first, &detail), VELMORA_SUCCESS) << detail.message;
    ASSERT_EQ(velmora_open("usb:1", &second, &detail), VELMORA_SUCCESS) << detail.message;
    velmora_reader_info info{};
    ASSERT_EQ(velmora_get_info(first, &info), VELMORA_SUCCESS);
    EXPECT_EQ(info.address, 0x11);
    ASSERT_EQ(velmora_get_info(second, &info), VELMORA_SUCCESS);
    EXPECT_EQ(info.address, 0x22);
    velmora_close(first);
    velmora_close(second);
}

TEST_F(UsbReaders, AMissingIndexOrAFailingDriverIsNotFound) {
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    EXPECT_EQ(velmora_open("usb:5", &reader, &detail), VELMORA_ERROR_NOT_FOUND);
    EXPECT_NE(std::string(detail.message).find("usb:5"), std::string::npos) << detail.message;
    set_.FailEnumeration(true);
    EXPECT_EQ(velmora_open("usb:0", &reader, &detail), VELMORA_ERROR_NOT_FOUND);
    EXPECT_EQ(reader, nullptr);
}

TEST_F(UsbReaders, AReaderHeldByTheCInterfaceOrAnotherReaderIsBusy) {
    // The C interface takes the first device...
    unsigned char address = 0xFF;
    int handle = -1;
    ASSERT_EQ(OpenUSBPort(&address, &handle), 0);
    EXPECT_EQ(address, 0x11);
    velmora_reader* reader = nullptr;
    velmora_error_detail detail{};
    EXPECT_EQ(velmora_open("usb:0", &reader, &detail), VELMORA_ERROR_BUSY);
    EXPECT_NE(std::string(detail.message).find("open already"), std::string::npos)
        << detail.message;
    EXPECT_EQ(reader, nullptr);
    // ...and once it has let go, a reader has it, and the C interface passes over it.
    ASSERT_EQ(CloseUSBPort(handle), 0);
    ASSERT_EQ(velmora_open("usb:0", &reader, &detail), VELMORA_SUCCESS) << detail.message;
    velmora_reader* twice = nullptr;
    EXPECT_EQ(velmora_open("usb:0", &twice, &detail), VELMORA_ERROR_BUSY);
    address = 0xFF;
    ASSERT_EQ(OpenUSBPort(&address, &handle), 0);
    EXPECT_EQ(address, 0x22);
    // The driver stays while any of them holds a device; a reconnect keeps the reader's own.
    EXPECT_NE(SetUsbDriver(nullptr), 0);
    ASSERT_EQ(velmora_reconnect(reader), VELMORA_SUCCESS);
    velmora_reader_info info{};
    ASSERT_EQ(velmora_get_info(reader, &info), VELMORA_SUCCESS);
    EXPECT_EQ(info.address, 0x11);
    velmora_close(reader);
    EXPECT_NE(SetUsbDriver(nullptr), 0);  // the C interface's link is open still
    ASSERT_EQ(CloseUSBPort(handle), 0);
    EXPECT_EQ(SetUsbDriver(set_.driver()), 0);
}

}  // namespace
