// SetBaudRate on the real serial path: the pseudo-terminal's line really changes speed,
// and the link goes on working at the new rate.
#include <velmora.h>

#include <gtest/gtest.h>
#include <termios.h>

#include "link/link_table.h"
#include "tests/support/link_fixture.h"
#include "tests/support/pty_reader.h"

namespace velmora::testing {
namespace {

constexpr int kPort = 4;

Bytes EchoingReader(const Bytes& request) {
    if (request.size() < 3) return {};
    if (request[2] == 0x21) return IdentificationAnswer(0x00);
    return Response(0x00, request[2], 0x00, {0x2A});
}

speed_t LineSpeed() {
    termios settings{};
    if (tcgetattr(static_cast<int>(link::DeviceOf(kPort)), &settings) != 0) return B0;
    return cfgetospeed(&settings);
}

class BaudRatePty : public ::testing::Test {
  protected:
    void SetUp() override { ResetLibraryState(); }
    void TearDown() override { ResetLibraryState(); }
};

TEST_F(BaudRatePty, TheLineFollowsTheReader) {
    PtyReader reader(EchoingReader);
    ASSERT_EQ(SetComPortDevice(kPort, reader.path().c_str()), 0);
    unsigned char address = 0xFF;
    int handle = 0;
    ASSERT_EQ(OpenComPort(kPort, &address, VELMORA_BAUD_57600, &handle), 0);
    ASSERT_EQ(LineSpeed(), B57600);

    EXPECT_EQ(SetBaudRate(&address, 6, handle), 0);
    EXPECT_EQ(reader.requests().back(), Request(0x00, 0x28, {0x06}));
    EXPECT_EQ(LineSpeed(), B115200);

    // Refused indexes leave the line as it was; the reader was told all the same.
    EXPECT_EQ(SetBaudRate(&address, 3, handle), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(reader.requests().back(), Request(0x00, 0x28, {0x03}));
    EXPECT_EQ(LineSpeed(), B115200);

    EXPECT_EQ(SetBaudRate(&address, 0, handle), 0);
    EXPECT_EQ(LineSpeed(), B9600);

    unsigned char delay = 0;
    EXPECT_EQ(GetRevDelay(&address, &delay, handle), 0);
    EXPECT_EQ(delay, 0x2A);
}

}  // namespace
}  // namespace velmora::testing
