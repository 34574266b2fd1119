// SetBaudRate end to end: on the pty the host line follows the reader and the next exchange
// runs at the new rate; on TCP only the reader is told and the link goes on as before.
#include <velmora.h>

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "link/link_table.h"
#include "tests/support/sim/sim_reader_test.h"

namespace velmora::testing {
namespace {

class BaudEndToEnd : public SimReaderTest {
  protected:
    speed_t LineSpeed() {
        termios settings{};
        if (tcgetattr(static_cast<int>(link::DeviceOf(handle_)), &settings) != 0) return B0;
        return cfgetospeed(&settings);
    }
    std::uint8_t ReaderBaud() { return Settings().baud_index; }
    // The simulated reader's pty takes the new rate once its answer is out, on its own thread:
    // the host may have read that answer a moment before.
    std::uint8_t PtyBaudAfterTheSwitch(std::uint8_t wanted) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (link_->pty()->baud_index() != wanted && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return link_->pty()->baud_index();
    }
    // An ordinary exchange still works.
    void ExchangeWorks() {
        ASSERT_EQ(SetRevDelay(&address_, 4, handle_), 0);
        unsigned char delay = 0;
        ASSERT_EQ(GetRevDelay(&address_, &delay, handle_), 0);
        EXPECT_EQ(delay, 4);
    }
};

TEST_P(BaudEndToEnd, TheReaderIsToldAndTheLinkKeepsWorking) {
    unsigned char address = address_;
    ASSERT_EQ(SetBaudRate(&address, 6, handle_), 0);
    EXPECT_EQ(ReaderBaud(), 6);
    if (Serial()) {
        EXPECT_EQ(LineSpeed(), B115200);
        EXPECT_EQ(PtyBaudAfterTheSwitch(6), 6);
    }
    ExchangeWorks();

    // Index 3: the reader is told; a serial host refuses to follow, a TCP host has nothing to
    // follow and returns the reader's Status.
    EXPECT_EQ(SetBaudRate(&address, 3, handle_), Serial() ? VELMORA_ERR_PARAMETER : 0);
    EXPECT_EQ(ReaderBaud(), 3);
    if (Serial()) {
        EXPECT_EQ(LineSpeed(), B115200);
    }

    // An index the reader refuses: its Status (on a serial link the host has switched all the
    // same, to the unchanged rate for an index outside the table).
    EXPECT_EQ(SetBaudRate(&address, 9, handle_), 0xFF);
    EXPECT_EQ(ReaderBaud(), 3);

    ASSERT_EQ(SetBaudRate(&address, 0, handle_), 0);
    if (Serial()) {
        EXPECT_EQ(LineSpeed(), B9600);
    }
    ExchangeWorks();
}

INSTANTIATE_TEST_SUITE_P(Transports, BaudEndToEnd,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp),
                         TransportName);

}  // namespace
}  // namespace velmora::testing
