#include "tests/support/sim/sim_usb.h"

#include <velmora.h>

#include <gtest/gtest.h>

namespace velmora::testing {

namespace {
constexpr int kFirstUsbHandle = 256;
}  // namespace

SimUsb::SimUsb() {
    EXPECT_EQ(SetUsbDriver(devices_.driver()), 0);
}

SimUsb::~SimUsb() {
    // A link left open would keep the driver installed (SetUsbDriver answers 0x35).
    const std::size_t count = devices_.size();
    for (std::size_t slot = 1; slot <= count; ++slot)
        CloseUSBPort(kFirstUsbHandle - 1 + static_cast<int>(slot));
    EXPECT_EQ(SetUsbDriver(nullptr), 0);
}

std::size_t SimUsb::Attach(std::shared_ptr<sim::SimulatedReader> reader) {
    return devices_.AddDevice(std::move(reader));
}

}  // namespace velmora::testing
