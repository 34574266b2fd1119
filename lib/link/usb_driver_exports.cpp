// The exported driver seam: installing a USB driver, refused while a device opened through
// the present one is open.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/result_codes.h"
#include "link/usb_driver.h"
#include "link/usb_link.h"

using namespace velmora::link;

int SetUsbDriver(const VelmoraUsbDriver* driver) {
    const ApiLock lock;
    if (driver != nullptr && !CompleteUsbDriver(*driver)) return kParameterError;
    // Devices opened through one driver are closed through the same one (a reader API
    // reader's too).
    if (AnyUsbInterfaceClaimed()) return kAlreadyOpen;
    InstallUsbDriver(driver);
    return kOk;
}
