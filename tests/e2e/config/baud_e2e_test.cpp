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
    bool PtyFollows(std::uint8_t index) {
        for (int i = 0; i < 500 && link_->pty()->baud_index() != index; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return link_->pty()->baud_index() == index;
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
        // The reader switches once its answer is out, which may be just after the host has
        // read it: wait for the switch, bounded.
        EXPECT_TRUE(PtyFollows(6));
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
