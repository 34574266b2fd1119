// Simulated readers attached by USB: a sim::UsbDeviceSet installed as the library's USB driver
// for as long as this object lives.
#pragma once

#include <memory>

#include "sim/simulated_reader.h"
#include "sim/usb_device_set.h"

namespace velmora::testing {

class SimUsb {
  public:
    SimUsb();   // installs the device set's driver (fails the test when the library refuses)
    ~SimUsb();  // closes every USB link the library still holds, then restores the default
    SimUsb(const SimUsb&) = delete;
    SimUsb& operator=(const SimUsb&) = delete;

    // Attaches one more reader; returns its interface index.
    std::size_t Attach(std::shared_ptr<sim::SimulatedReader> reader);
    sim::UsbDeviceSet& devices() { return devices_; }

  private:
    sim::UsbDeviceSet devices_;
};

}  // namespace velmora::testing
