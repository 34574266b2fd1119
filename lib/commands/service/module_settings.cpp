// Module-wide settings: communication type, work time and the custom function.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/transaction.h"

using namespace velmora::link;

namespace {
// The work-time values follow a leading 0x00 in the request and a leading unused byte in
// the answer.
constexpr std::uint8_t kWorkTimeLead = 0x00;
}  // namespace

int SetCommType(unsigned char* address, unsigned char type, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x6A};
    return SendByte(kCommand, address, type, handle);
}

int SetWorkTime(unsigned char* address, unsigned char first, unsigned char second, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x60};  // shared with EnableTestFreq
    return Transact(kCommand, address, handle,
                    Request{}.Byte(kWorkTimeLead).Byte(first).Byte(second));
}

int GetWorkTime(unsigned char* address, unsigned char* first, unsigned char* second, int handle) {
    const ApiLock lock;
    if (AnyNull(first, second)) return kParameterError;
    static constexpr Command kCommand{.code = 0x61};  // shared with GetADValue
    return Transact(kCommand, address, handle, Request{}, [&](const Reply& reply) {
        *first = reply.Data(1);
        *second = reply.Data(2);
    });
}

// Both custom-function commands write the address back as soon as the answer is theirs,
// whatever its Status.
int SetCustomFunction(unsigned char* address, unsigned char setting, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0xA0, .addressBack = AddressBack::AfterChecks};
    return SendByte(kCommand, address, setting, handle);
}

int GetCustomFunction(unsigned char* address, unsigned char* setting, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0xA1, .addressBack = AddressBack::AfterChecks};
    return ReadByte(kCommand, address, setting, handle);
}
