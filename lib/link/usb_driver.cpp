#include "link/usb_driver.h"

namespace velmora::link {
namespace {

VelmoraUsbDriver g_installed{};
bool g_hasInstalled = false;

}  // namespace

bool CompleteUsbDriver(const VelmoraUsbDriver& driver) noexcept {
    return driver.begin_enumeration != nullptr && driver.open_device != nullptr &&
           driver.end_enumeration != nullptr && driver.close_device != nullptr &&
           driver.control != nullptr;
}

const VelmoraUsbDriver* UsbDriver() noexcept {
    return g_hasInstalled ? &g_installed : DefaultUsbDriver();
}

void InstallUsbDriver(const VelmoraUsbDriver* driver) noexcept {
    g_hasInstalled = driver != nullptr;
    g_installed = driver != nullptr ? *driver : VelmoraUsbDriver{};
}

}  // namespace velmora::link
