// The module's serial number and version.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/transaction.h"
#include "service/serial_number_guard.h"

using namespace velmora::link;
using namespace velmora::service;

int SetSeriaNo(unsigned char* address, unsigned int* serialNumber, int handle) {
    const ApiLock lock;
    if (AnyNull(serialNumber)) return kParameterError;
    static constexpr Command kCommand{.code = 0x4B};
    const SerialNumberGuard& guard = CurrentSerialNumberGuard();
    // The guard is a key: the frame log shows it masked.
    return Transact(kCommand, address, handle,
                    Request{}.Secret(guard.data(), guard.size()).U32Le(*serialNumber));
}

int GetSeriaNo(unsigned char* address, unsigned int* serialNumber, int handle) {
    const ApiLock lock;
    if (AnyNull(serialNumber)) return kParameterError;
    static constexpr Command kCommand{.code = 0x4C};
    return Transact(kCommand, address, handle, Request{},
                    [&](const Reply& reply) { *serialNumber = reply.DataU32Le(0); });
}

int GetModuleVersion(unsigned char* address, unsigned short* version, int handle) {
    const ApiLock lock;
    if (AnyNull(version)) return kParameterError;
    static constexpr Command kCommand{.code = 0x83, .addressBack = AddressBack::Never};
    return Transact(kCommand, address, handle, Request{},
                    [&](const Reply& reply) { *version = reply.DataU16Le(0); });
}
