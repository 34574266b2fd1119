// The USB link through the USB driver seam with the simulated device set: slots, several
// readers, closing, no device, and a send that does not finish.
#include <gtest/gtest.h>

#include "sim/fault.h"
#include "tests/e2e/transports/e2e_net.h"

namespace velmora::testing::e2e {
namespace {

std::shared_ptr<sim::SimulatedReader> ReaderAt(unsigned char address, unsigned int serial) {
    auto reader = std::make_shared<sim::SimulatedReader>();
    reader->WithState([&](sim::ReaderState& s) {
        s.settings.address = address;
        s.settings.serial_number = serial;
    });
    return reader;
}

TEST(UsbEndToEnd, TwoReadersGetSlotsOneAndTwo) {
    SimUsb usb;
    usb.Attach(ReaderAt(0x01, 0xA1));
    usb.Attach(ReaderAt(0x02, 0xA2));
    unsigned char first = 0xFF;
    unsigned char second = 0xFF;
    int handle1 = -1;
    int handle2 = -1;
    ASSERT_EQ(OpenUSBPort(&first, &handle1), 0);
    ASSERT_EQ(OpenUSBPort(&second, &handle2), 0);
    EXPECT_EQ(handle1, 256);
    EXPECT_EQ(handle2, 257);
    EXPECT_EQ(first, 0x01);
    EXPECT_EQ(second, 0x02);
    EXPECT_TRUE(usb.devices().IsInitialised(0));
    EXPECT_TRUE(usb.devices().IsInitialised(1));
    unsigned int serial = 0;
    ASSERT_EQ(SerialNumber(0xFF, 257, &serial), 0);
    EXPECT_EQ(serial, 0xA2u);
    ASSERT_EQ(SerialNumber(0xFF, 256, &serial), 0);
    EXPECT_EQ(serial, 0xA1u);
    // No third device: nothing written.
    int handle3 = 1234;
    unsigned char address = 0xFF;
    EXPECT_EQ(OpenUSBPort(&address, &handle3), 0x30);
    EXPECT_EQ(handle3, 1234);

    EXPECT_EQ(CloseUSBPort(256), 0);
    EXPECT_EQ(CloseUSBPort(256), 0x30);
    EXPECT_FALSE(usb.devices().IsOpen(0));
    EXPECT_EQ(SerialNumber(0xFF, 256, &serial), 0x37);
    EXPECT_EQ(SerialNumber(0xFF, 257, &serial), 0);  // the other link is untouched
    // The freed slot is handed out again, with the device no link holds.
    ASSERT_EQ(OpenUSBPort(&address, &handle1), 0);
    EXPECT_EQ(handle1, 256);
    EXPECT_EQ(address, 0x01);
}

TEST(UsbEndToEnd, NoDeviceGivesCommError) {
    SimUsb usb;
    unsigned char address = 0xFF;
    int handle = 1234;
    EXPECT_EQ(OpenUSBPort(&address, &handle), 0x30);
    EXPECT_EQ(handle, 1234);
    usb.Attach(ReaderAt(0x00, 1));
    usb.devices().FailEnumeration(true);
    EXPECT_EQ(OpenUSBPort(&address, &handle), 0x30);
    usb.devices().FailEnumeration(false);
    usb.devices().FailOpen(0, true);
    EXPECT_EQ(OpenUSBPort(&address, &handle), 0x30);
    usb.devices().FailOpen(0, false);
    EXPECT_EQ(OpenUSBPort(&address, &handle), 0);
    EXPECT_EQ(handle, 256);
}

TEST(UsbEndToEnd, SendThatDoesNotFinishThenRecovery) {
    SimLink link(SimLinkTransport::kUsb, ReaderAt(0x00, 0x1234));
    ASSERT_EQ(link.Open(), 0);
    const int handle = link.handle();
    link.reader().faults().Add(*sim::ParseFaultRule("times=1,usbstall"));
    unsigned char request[8] = {0x04, 0x00, 0x4C};
    GetCRC(request, 3);
    EXPECT_EQ(SendDataToPort(request, 5, handle), -1);

    // A command whose send stalls: the reader never gets it and the command times out.
    link.reader().faults().Add(*sim::ParseFaultRule("cmd=0x4B,times=1,usbstall"));
    unsigned char address = 0x00;
    unsigned int new_serial = 0x5678;
    EXPECT_EQ(SetSeriaNo(&address, &new_serial, handle), 0x30);
    EXPECT_EQ(link.reader().WithState([](sim::ReaderState& s) { return s.settings.serial_number; }),
              0x1234u);

    // Then the link works again.
    unsigned int serial = 0;
    ASSERT_EQ(SerialNumber(0x00, handle, &serial), 0);
    EXPECT_EQ(serial, 0x1234u);
    ASSERT_EQ(SetSeriaNo(&address, &new_serial, handle), 0);
    ASSERT_EQ(SerialNumber(0x00, handle, &serial), 0);
    EXPECT_EQ(serial, 0x5678u);
}

}  // namespace
}  // namespace velmora::testing::e2e
