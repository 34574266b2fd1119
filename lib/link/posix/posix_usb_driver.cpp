// POSIX has no default USB driver: readers attached by USB are reached only through a
// driver that a host installs with SetUsbDriver.
#include "link/usb_driver.h"

namespace velmora::link {

const VelmoraUsbDriver* DefaultUsbDriver() noexcept {
    return nullptr;
}

}  // namespace velmora::link
