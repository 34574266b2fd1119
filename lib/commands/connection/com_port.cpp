// Serial links: opening one with the identification exchange, the search over COM 1-12,
// and closing them.
#include <velmora.h>

#include "connection/identify.h"
#include "link/api_lock.h"
#include "link/link_table.h"
#include "link/result_codes.h"
#include "link/serial_link.h"

using namespace velmora::link;
using velmora::connection::FinishOpen;
using velmora::connection::Identify;

namespace {
constexpr int kOpenTries = 5;
constexpr int kIdentifyAttempts = 2;
constexpr int kLastSearchedPort = 12;
}  // namespace

int OpenComPort(int port, unsigned char* address, unsigned char baud_index, int* handle) {
    const ApiLock lock;
    if (AnyNull(address, handle)) return kParameterError;
    if (port < kFirstSerial || port > kLastSerial) return kInvalidHandle;
    if (Links().openFlag[port] != 0) return kAlreadyOpen;

    bool opened = false;
    for (int attempt = 0; attempt < kOpenTries && !opened; ++attempt) {
        opened = OpenSerialPort(port, baud_index) == kOk;
    }
    if (!opened) {
        *handle = -1;
        return kCommError;
    }
    for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
        *handle = port;
        if (Identify(*address, port)) {
            FinishOpen(port, address, true);
            return kOk;
        }
    }
    CloseSerialPort(port);
    Links().device[port] = velmora::os::kInvalidHandle;
    *handle = -1;
    return kCommError;
}

int AutoOpenComPort(int* com_port, unsigned char* address, unsigned char baud_index, int* handle) {
    const ApiLock lock;
    if (AnyNull(com_port, address, handle)) return kParameterError;
    int result = kCommError;
    for (int port = 1; port <= kLastSearchedPort; ++port) {
        result = OpenComPort(port, address, baud_index, handle);
        if (result == kOk) {
            *com_port = port;
            *handle = port;
            return kOk;
        }
    }
    *com_port = -1;
    *handle = -1;
    return result;
}

int CloseComPort(void) {
    const ApiLock lock;
    for (int port = kFirstSerial; port <= kLastSerial; ++port) {
        if (Links().device[port] != velmora::os::kInvalidHandle) CloseSerialPort(port);
    }
    return kOk;
}

int CloseSpecComPort(int handle) {
    const ApiLock lock;
    if (handle < kFirstSerial || handle > kLastSerial) return kInvalidHandle;
    if (Links().device[handle] == velmora::os::kInvalidHandle) return kOk;
    return CloseSerialPort(handle) ? kOk : kCommError;
}
