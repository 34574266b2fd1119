#include "link/usb_driver.h"

#include "link/api_lock.h"
#include "link/result_codes.h"
#include "link/usb_link.h"

namespace velmora::link {
namespace {

VelmoraUsbDriver g_installed{};
bool g_hasInstalled = false;

bool Complete(const VelmoraUsbDriver& driver) {
    return driver.begin_enumeration != nullptr && driver.open_device != nullptr &&
           driver.end_enumeration != nullptr && driver.close_device != nullptr &&
           driver.control != nullptr;
}

}  // namespace

const VelmoraUsbDriver* UsbDriver() noexcept {
    return g_hasInstalled ? &g_installed : DefaultUsbDriver();
}

}  // namespace velmora::link

using namespace velmora::link;

int SetUsbDriver(const VelmoraUsbDriver* driver) {
    const ApiLock lock;
    if (driver != nullptr && !Complete(*driver)) return kParameterError;
    // Devices opened through one driver are closed through the same one (a reader API
    // reader's too).
    if (AnyUsbInterfaceClaimed()) return kAlreadyOpen;
    g_hasInstalled = driver != nullptr;
    g_installed = driver != nullptr ? *driver : VelmoraUsbDriver{};
    return kOk;
}
