// The exported link-level opens, without the identification exchange of the Open*Port
// functions (connection/), and the binding of COM numbers to devices.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/result_codes.h"
#include "link/serial_link.h"
#include "link/tcp_link.h"
#include "link/usb_link.h"

using namespace velmora::link;

int OpenCom(int port, unsigned char baud_index) {
    const ApiLock lock;
    return OpenSerialPort(port, baud_index);
}

int OpenNet(int port, const char* ip_address) {
    const ApiLock lock;
    if (ip_address == nullptr) return kParameterError;
    if (!InSocketTable(port)) return kInvalidHandle;
    return ConnectTcp(port, ip_address);
}

int OpenUSB(int* slot) {
    const ApiLock lock;
    if (slot == nullptr) return kParameterError;
    return OpenUsbDevice(slot);
}

int SetComPortDevice(int port, const char* device_path) {
    const ApiLock lock;
    return BindSerialDevice(port, device_path) ? kOk : kParameterError;
}
