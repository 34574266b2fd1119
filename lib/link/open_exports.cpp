// The exported link-level opens, without the identification exchange of the Open*Port
// functions (connection/), and the binding of COM numbers to devices.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/result_codes.h"
#include "link/serial_link.h"
#include "link/tcp_link.h"
#include "link/usb_link.h"

using namespace velmora::link;

int OpenCom(int port, unsigned char baudIndex) {
    const ApiLock lock;
    return OpenSerialPort(port, baudIndex);
}

int OpenNet(int port, const char* ipAddress) {
    const ApiLock lock;
    if (ipAddress == nullptr) return kParameterError;
    if (!InSocketTable(port)) return kInvalidHandle;
    return ConnectTcp(port, ipAddress);
}

int OpenUSB(int* slot) {
    const ApiLock lock;
    if (slot == nullptr) return kParameterError;
    return OpenUsbDevice(slot);
}

int SetComPortDevice(int port, const char* devicePath) {
    const ApiLock lock;
    return BindSerialDevice(port, devicePath) ? kOk : kParameterError;
}
