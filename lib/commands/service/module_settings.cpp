// Module-wide settings: communication type, work time and the custom function.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/entry_point.h"
#include "link/transaction.h"
#include "service/commands.h"

using namespace velmora::link;

namespace {
// The work-time values follow a leading 0x00 in the request and a leading unused byte in
// the answer.
constexpr std::uint8_t kWorkTimeLead = 0x00;
}  // namespace

int velmora::commands::SetCommType(unsigned char* address, unsigned char type,
                                   const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x6A};
    return SendByte(kCommand, address, type, context);
}

int velmora::commands::SetWorkTime(unsigned char* address, unsigned char first,
                                   unsigned char second, const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x60};  // shared with EnableTestFreq
    return Transact(kCommand, address, context,
                    Request{}.Byte(kWorkTimeLead).Byte(first).Byte(second));
}

int velmora::commands::GetWorkTime(unsigned char* address, unsigned char* first,
                                   unsigned char* second, const ExchangeContext& context) {
    if (AnyNull(first, second)) return kParameterError;
    static constexpr Command kCommand{.code = 0x61};  // shared with GetADValue
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) {
        *first = reply.Data(1);
        *second = reply.Data(2);
    });
}

// Both custom-function commands write the address back as soon as the answer is theirs,
// whatever its Status.
int velmora::commands::SetCustomFunction(unsigned char* address, unsigned char setting,
                                         const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0xA0, .addressBack = AddressBack::AfterChecks};
    return SendByte(kCommand, address, setting, context);
}

int velmora::commands::GetCustomFunction(unsigned char* address, unsigned char* setting,
                                         const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0xA1, .addressBack = AddressBack::AfterChecks};
    return ReadByte(kCommand, address, setting, context);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int SetCommType(unsigned char* address, unsigned char type, int handle) {
    return OnTableLink<velmora::commands::SetCommType>(handle, address, type);
}

int SetWorkTime(unsigned char* address, unsigned char first, unsigned char second, int handle) {
    return OnTableLink<velmora::commands::SetWorkTime>(handle, address, first, second);
}

int GetWorkTime(unsigned char* address, unsigned char* first, unsigned char* second, int handle) {
    return OnTableLink<velmora::commands::GetWorkTime>(handle, address, first, second);
}

int SetCustomFunction(unsigned char* address, unsigned char setting, int handle) {
    return OnTableLink<velmora::commands::SetCustomFunction>(handle, address, setting);
}

int GetCustomFunction(unsigned char* address, unsigned char* setting, int handle) {
    return OnTableLink<velmora::commands::GetCustomFunction>(handle, address, setting);
}
