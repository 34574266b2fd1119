// USB links: opening one with the identification exchange, and closing it.
#include <velmora.h>

#include "connection/identify.h"
#include "link/api_lock.h"
#include "link/link_table.h"
#include "link/result_codes.h"
#include "link/usb_link.h"

using namespace velmora::link;
using velmora::connection::FinishOpen;
using velmora::connection::Identify;

namespace {
constexpr int kIdentifyAttempts = 2;
}  // namespace

int OpenUSBPort(unsigned char* address, int* handle) {
    const ApiLock lock;
    if (AnyNull(address, handle)) return kParameterError;
    int slot = 0;
    if (OpenUsbDevice(&slot) != kOk) return kCommError;
    const int opened = slot + kFirstUsb - 1;
    for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
        *handle = opened;
        if (Identify(*address, opened)) {
            FinishOpen(opened, address, false);
            return kOk;
        }
    }
    CloseUsbDevice(opened);
    *handle = -1;
    return kCommError;
}

int CloseUSBPort(int handle) {
    const ApiLock lock;
    return CloseUsbDevice(handle);
}
