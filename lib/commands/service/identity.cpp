// The module's serial number and version.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"
#include "service/commands.h"
#include "service/serial_number_guard.h"

using namespace velmora::link;
using namespace velmora::service;

int velmora::commands::SetSeriaNo(unsigned char* address, unsigned int* serial_number,
                                  const ExchangeContext& context) {
    if (AnyNull(serial_number)) return kParameterError;
    static constexpr Command kCommand{.code = 0x4B};
    const SerialNumberGuard& guard = CurrentSerialNumberGuard();
    // The guard is a key: the frame log shows it masked.
    return Transact(kCommand, address, context,
                    Request{}.Secret(guard.data(), guard.size()).U32Le(*serial_number));
}

int velmora::commands::GetSeriaNo(unsigned char* address, unsigned int* serial_number,
                                  const ExchangeContext& context) {
    if (AnyNull(serial_number)) return kParameterError;
    static constexpr Command kCommand{.code = 0x4C};
    return Transact(kCommand, address, context, Request{},
                    [&](const Reply& reply) { *serial_number = reply.DataU32Le(0); });
}

int velmora::commands::GetModuleVersion(unsigned char* address, unsigned short* version,
                                        const ExchangeContext& context) {
    if (AnyNull(version)) return kParameterError;
    static constexpr Command kCommand{.code = 0x83, .addressBack = AddressBack::Never};
    return Transact(kCommand, address, context, Request{},
                    [&](const Reply& reply) { *version = reply.DataU16Le(0); });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int SetSeriaNo(unsigned char* address, unsigned int* serial_number, int handle) {
    return OnTableLink<velmora::commands::SetSeriaNo>(handle, address, serial_number);
}

int GetSeriaNo(unsigned char* address, unsigned int* serial_number, int handle) {
    return OnTableLink<velmora::commands::GetSeriaNo>(handle, address, serial_number);
}

int GetModuleVersion(unsigned char* address, unsigned short* version, int handle) {
    return OnTableLink<velmora::commands::GetModuleVersion>(handle, address, version);
}
