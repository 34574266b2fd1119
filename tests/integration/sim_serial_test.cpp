// The real library against the simulated reader over a pseudo-terminal: the serial path end
// to end (open and identify, a command exchange, close).
#include <gtest/gtest.h>

#include <memory>

#include "sim/posix/pty_server.h"
#include "sim/simulated_reader.h"
#include "velmora.h"

namespace {

using velmora::sim::ReaderState;
using velmora::sim::SimulatedReader;

// Runs the library's serial calls against an in-process simulated reader on a pseudo-terminal.
// SetUp configures the reader, starts the pty server, maps its device path to a port number and
// opens that port. The tests then use handle_ for their exchanges, and can look into the reader's
// state through WithState to check what a command changed there.
class SimOverPty : public ::testing::Test {
  protected:
    static constexpr int kPort = 42;

    void SetUp() override {
        reader_ = std::make_shared<SimulatedReader>();
        reader_->WithState([](ReaderState& s) {
            s.settings.address = 0x03;
            s.settings.scan_time = 20;
        });
        pty_ = std::make_unique<velmora::sim::posix::PtyServer>(reader_);
        ASSERT_EQ(SetComPortDevice(kPort, pty_->Start().c_str()), 0);
        unsigned char address = 0xFF;
        ASSERT_EQ(OpenComPort(kPort, &address, VELMORA_BAUD_57600, &handle_), 0);
        EXPECT_EQ(address, 0x03);
        EXPECT_EQ(handle_, kPort);
    }
    // Runs before the members are destroyed, so the port is closed while the pty server still
    // exists.
    void TearDown() override {
        CloseSpecComPort(kPort);
        SetComPortDevice(kPort, nullptr);
    }

    std::shared_ptr<SimulatedReader> reader_;
    std::unique_ptr<velmora::sim::posix::PtyServer> pty_;
    int handle_ = -1;
};

TEST_F(SimOverPty, GetReaderInformationReturnsTheReadersIdentification) {
    unsigned char address = 0x03;
    unsigned short version = 0;
    unsigned char b[11] = {};
    // The output pointers follow the call's parameter order, with b[0] last; b[1] is not passed.
    ASSERT_EQ(GetReaderInformation(&address, &version, &b[2], &b[3], &b[4], &b[5], &b[6], &b[7],
                                   &b[8], &b[9], &b[10], &b[0], handle_),
              0);
    // Looking at the bytes in memory order keeps these checks independent of the host's
    // endianness.
    const auto* v = reinterpret_cast<const unsigned char*>(&version);
    EXPECT_EQ(v[0], 0x03);  // firmware major, Data[0]
    EXPECT_EQ(v[1], 0x01);
    EXPECT_EQ(b[7], 20);  // scan time
    EXPECT_EQ(b[6], 30);  // RF power
}

TEST_F(SimOverPty, SerialNumberRoundTripUsesTheSameGuard) {
    unsigned char address = 0x03;
    unsigned int serial = 0x00C0FFEE;
    ASSERT_EQ(SetSeriaNo(&address, &serial, handle_), 0);
    unsigned int read_back = 0;
    ASSERT_EQ(GetSeriaNo(&address, &read_back, handle_), 0);
    EXPECT_EQ(read_back, 0x00C0FFEEu);
    // Checking the reader's own state catches a byte-order mistake that the setter and getter
    // share, which the round trip alone would hide.
    EXPECT_EQ(reader_->WithState([](ReaderState& s) { return s.settings.serial_number; }),
              0x00C0FFEEu);
}

TEST_F(SimOverPty, OtherAddressGetsNoAnswer) {
    // The reader was set to 0x03, so it stays silent and the call ends with 0x30.
    unsigned char address = 0x09;
    unsigned int serial = 0;
    EXPECT_EQ(GetSeriaNo(&address, &serial, handle_), 0x30);
}

}  // namespace
