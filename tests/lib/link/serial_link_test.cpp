// The serial transport on the scripted OS: opening and configuring, the baud table,
// closing, sending, and the device binding.
#include <velmora.h>

#include <gtest/gtest.h>

#include <string>

#include "link/link_table.h"
#include "link/serial_link.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

// Checks the serial calls by the traces they leave: what the scripted device recorded and what the
// link table holds in the slot numbered like the COM port. With no binding set, COM 3 opens the
// device named scripted:COM3, which is why the fixture registers that name. A port must be closed
// before it can be opened again, so tests that open repeatedly close in between. The table
// outlives a test and is reset on both sides.
class SerialLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLibraryState(); }
    void TearDown() override { ResetLibraryState(); }
    ScriptedPlatform platform;
    ScriptedPeer& com3 = platform.AddSerial("scripted:COM3");
};

TEST_F(SerialLinkTest, BaudIndexTable) {
    // Indexes 3, 4 and 5 share 57600, so the index cannot be recovered from the rate.
    const std::pair<unsigned char, std::uint32_t> table[] = {
        {0, 9600}, {1, 19200}, {2, 38400}, {3, 57600}, {4, 57600}, {5, 57600}, {6, 115200}};
    for (const auto& [index, baud] : table) {
        ASSERT_EQ(OpenCom(3, index), 0);
        EXPECT_EQ(com3.lastBaud, baud) << int{index};
        // Needed within the loop, since OpenCom refuses a port that is still open.
        ASSERT_EQ(CloseSpecComPort(3), 0);
    }
    // Stands for the rate the device had before; 4800 is not in the table, so finding it again
    // shows that no rate was set.
    com3.lastBaud = 4800;
    ASSERT_EQ(OpenCom(3, 9), 0);  // an unknown index keeps the port's rate
    EXPECT_EQ(com3.lastBaud, 4800u);
    const auto& timeouts = link::Links().serialTimeouts[3];
    EXPECT_EQ(timeouts.readIntervalMs, 10u);
    EXPECT_EQ(timeouts.IdleReadBoundMs(100), 510u);
}

TEST_F(SerialLinkTest, OpenFailures) {
    EXPECT_EQ(OpenCom(0, 5), VELMORA_ERR_INVALID_HANDLE);
    EXPECT_EQ(OpenCom(256, 5), VELMORA_ERR_INVALID_HANDLE);
    EXPECT_EQ(OpenCom(4, 5), VELMORA_ERR_INVALID_HANDLE);  // no such device
    // The device opens but refuses its line settings. That gives the comm error, not the invalid
    // handle of a missing device, and the device must be closed again.
    com3.refuseLine = true;
    EXPECT_EQ(OpenCom(3, 5), VELMORA_ERR_COMM);
    EXPECT_FALSE(com3.isOpen);
    com3.refuseLine = false;
    // Line settings work again here, so the failure comes from the later timeout step.
    com3.refuseTimeouts = true;
    EXPECT_EQ(OpenCom(3, 5), VELMORA_ERR_COMM);
    EXPECT_FALSE(com3.isOpen);
    EXPECT_EQ(link::Links().device[3], os::kInvalidHandle);
}

TEST_F(SerialLinkTest, SecondOpenKeepsTheFirstDevice) {
    ASSERT_EQ(OpenCom(3, 5), 0);
    const os::NativeHandle first = link::Links().device[3];
    EXPECT_EQ(OpenCom(3, 5), VELMORA_ERR_INVALID_HANDLE);
    // The refused open must not overwrite the slot, or the first device could no longer be closed
    // through it.
    EXPECT_EQ(link::Links().device[3], first);
    EXPECT_EQ(CloseSpecComPort(3), 0);
    EXPECT_FALSE(com3.isOpen);
}

TEST_F(SerialLinkTest, CloseRules) {
    EXPECT_EQ(CloseComPort(), 0);       // nothing open
    EXPECT_EQ(CloseSpecComPort(3), 0);  // empty slot
    EXPECT_EQ(CloseSpecComPort(0), VELMORA_ERR_INVALID_HANDLE);
    EXPECT_EQ(CloseSpecComPort(300), VELMORA_ERR_INVALID_HANDLE);
    ASSERT_EQ(OpenCom(3, 5), 0);
    // Set by hand to show both outcomes: a refused close leaves the mark, a successful one clears
    // it.
    link::Links().openFlag[3] = 1;
    com3.refuseClose = true;
    EXPECT_EQ(CloseSpecComPort(3), VELMORA_ERR_COMM);
    EXPECT_NE(link::Links().device[3], os::kInvalidHandle);  // unchanged
    EXPECT_EQ(link::Links().openFlag[3], 1);
    com3.refuseClose = false;
    EXPECT_EQ(CloseSpecComPort(3), 0);
    EXPECT_EQ(link::Links().openFlag[3], 0);
}

TEST_F(SerialLinkTest, CloseComPortClosesEveryPort) {
    ScriptedPeer& com7 = platform.AddSerial("scripted:COM7");
    ASSERT_EQ(OpenCom(3, 5), 0);
    ASSERT_EQ(OpenCom(7, 5), 0);
    EXPECT_EQ(CloseComPort(), 0);
    EXPECT_FALSE(com3.isOpen);
    EXPECT_FALSE(com7.isOpen);
}

TEST_F(SerialLinkTest, SendPurgesFirstAndReportsShortWrites) {
    unsigned char frame[5] = {0x04, 0xFF, 0x21, 0x19, 0x95};
    EXPECT_EQ(SendDataToPort(frame, 5, 3), VELMORA_ERR_INVALID_HANDLE);  // not open
    ASSERT_EQ(OpenCom(3, 5), 0);
    // Arrives after the open and before the send, so it is the send's own purge that removes it.
    com3.Arrive({0x01, 0x02});  // a late answer from an earlier exchange
    EXPECT_EQ(SendDataToPort(frame, 5, 3), 0);
    EXPECT_EQ(com3.PendingBytes(), 0u);
    EXPECT_EQ(com3.LastWrite(), Bytes(frame, frame + 5));
    // The device takes 3 of the 5 bytes, and a partly written frame counts as a failure.
    com3.writeLimit = 3;
    EXPECT_EQ(SendDataToPort(frame, 5, 3), VELMORA_ERR_COMM);
    for (int handle : {0, -1, 65536}) {
        EXPECT_EQ(SendDataToPort(frame, 5, handle), VELMORA_ERR_INVALID_HANDLE) << handle;
    }
    EXPECT_EQ(SendDataToPort(nullptr, 5, 3), VELMORA_ERR_PARAMETER);
}

TEST_F(SerialLinkTest, DeviceBinding) {
    ScriptedPeer& usb0 = platform.AddSerial("/dev/ttyUSB0");
    EXPECT_EQ(SetComPortDevice(3, "/dev/ttyUSB0"), 0);
    // The binding is looked up on opening: COM 3 now opens the USB device, and its default one
    // stays untouched.
    ASSERT_EQ(OpenCom(3, 5), 0);
    EXPECT_TRUE(usb0.isOpen);
    EXPECT_FALSE(com3.isOpen);
    ASSERT_EQ(CloseSpecComPort(3), 0);
    EXPECT_EQ(SetComPortDevice(3, ""), 0);  // back to the default device
    ASSERT_EQ(OpenCom(3, 5), 0);
    EXPECT_TRUE(com3.isOpen);

    EXPECT_EQ(SetComPortDevice(0, "/dev/x"), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(SetComPortDevice(256, "/dev/x"), VELMORA_ERR_PARAMETER);
    // 259 characters is the longest name accepted. Binding does not check that the device exists;
    // that shows on opening.
    EXPECT_EQ(SetComPortDevice(5, std::string(259, 'a').c_str()), 0);
    EXPECT_EQ(SetComPortDevice(5, std::string(260, 'a').c_str()), VELMORA_ERR_PARAMETER);
}

// A plain TEST without the fixture, so no scripted platform is set up here.
TEST(SerialDefaults, DefaultDeviceNamesFollowTheComNumber) {
    char path[64];
    os::Native().DefaultSerialDevice(1, path, sizeof path);
#if defined(_WIN32)
    EXPECT_STREQ(path, "\\\\.\\COM1");
#else
    EXPECT_STREQ(path, "/dev/ttyS0");
    os::Native().DefaultSerialDevice(12, path, sizeof path);
    // Linux counts its serial ports from 0, so COM 12 becomes ttyS11.
    EXPECT_STREQ(path, "/dev/ttyS11");
#endif
}

}  // namespace
}  // namespace velmora::testing
