// The DAC value, the power parameter check, the DAC and power table, the start
// information and the RF output.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/entry_point.h"
#include "link/transaction.h"
#include "service/commands.h"

using namespace velmora::link;

namespace {
constexpr std::size_t kPowerTableBytes = 31;
constexpr std::size_t kStartInformationBytes = 9;
}  // namespace

int velmora::commands::SetDAC(unsigned char* address, unsigned char value,
                              const ExchangeContext& context) {
    // The address comes back and the Status is returned, whatever the Status.
    static constexpr Command kCommand{
        .code = 0x29, .status = StatusRule::Any, .addressBack = AddressBack::AfterChecks};
    return SendByte(kCommand, address, value, context);
}

int velmora::commands::GetDAC(unsigned char* address, unsigned char* value,
                              const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x2A};
    return ReadByte(kCommand, address, value, context);
}

int velmora::commands::CheckPowerParameter(unsigned char* address, unsigned char* result,
                                           const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x2B};
    return ReadByte(kCommand, address, result, context);
}

int velmora::commands::SolidifyDACandPowerlist(unsigned char* address, unsigned char* table,
                                               unsigned char* result,
                                               const ExchangeContext& context) {
    if (AnyNull(table, result)) return kParameterError;
    static constexpr Command kCommand{.code = 0x2C};
    return Transact(kCommand, address, context, Request{}.Bytes(table, kPowerTableBytes),
                    [&](const Reply& reply) { *result = reply.Data(0); });
}

int velmora::commands::GetStartInformation(unsigned char* address, unsigned char* info0,
                                           unsigned char* info1, unsigned char* info2,
                                           unsigned char* info3, unsigned char* info4,
                                           unsigned char* info5, unsigned char* info6,
                                           unsigned char* info7, unsigned char* info8,
                                           const ExchangeContext& context) {
    if (AnyNull(info0, info1, info2, info3, info4, info5, info6, info7, info8))
        return kParameterError;
    static constexpr Command kCommand{.code = 0x2D};
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) {
        unsigned char* const info[kStartInformationBytes] = {info0, info1, info2, info3, info4,
                                                             info5, info6, info7, info8};
        for (std::size_t i = 0; i < kStartInformationBytes; ++i)
            *info[i] = reply.Data(i);
    });
}

int velmora::commands::RfOutput(unsigned char* address, unsigned char setting,
                                const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x30};
    return SendByte(kCommand, address, setting, context);
}

int velmora::commands::DeleteRfOutput(unsigned char* address, unsigned char* result,
                                      const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x32};
    return ReadByte(kCommand, address, result, context);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int SetDAC(unsigned char* address, unsigned char value, int handle) {
    return OnTableLink<velmora::commands::SetDAC>(handle, address, value);
}

int GetDAC(unsigned char* address, unsigned char* value, int handle) {
    return OnTableLink<velmora::commands::GetDAC>(handle, address, value);
}

int CheckPowerParameter(unsigned char* address, unsigned char* result, int handle) {
    return OnTableLink<velmora::commands::CheckPowerParameter>(handle, address, result);
}

int SolidifyDACandPowerlist(unsigned char* address, unsigned char* table, unsigned char* result,
                            int handle) {
    return OnTableLink<velmora::commands::SolidifyDACandPowerlist>(handle, address, table, result);
}

int GetStartInformation(unsigned char* address, unsigned char* info0, unsigned char* info1,
                        unsigned char* info2, unsigned char* info3, unsigned char* info4,
                        unsigned char* info5, unsigned char* info6, unsigned char* info7,
                        unsigned char* info8, int handle) {
    return OnTableLink<velmora::commands::GetStartInformation>(
        handle, address, info0, info1, info2, info3, info4, info5, info6, info7, info8);
}

int RfOutput(unsigned char* address, unsigned char setting, int handle) {
    return OnTableLink<velmora::commands::RfOutput>(handle, address, setting);
}

int DeleteRfOutput(unsigned char* address, unsigned char* result, int handle) {
    return OnTableLink<velmora::commands::DeleteRfOutput>(handle, address, result);
}
