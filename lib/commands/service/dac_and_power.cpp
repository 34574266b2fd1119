// The DAC value, the power parameter check, the DAC and power table, the start
// information and the RF output.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/transaction.h"

using namespace velmora::link;

namespace {
constexpr std::size_t kPowerTableBytes = 31;
constexpr std::size_t kStartInformationBytes = 9;
}  // namespace

int SetDAC(unsigned char* address, unsigned char value, int handle) {
    const ApiLock lock;
    // The address comes back and the Status is returned, whatever the Status.
    static constexpr Command kCommand{
        .code = 0x29, .status = StatusRule::Any, .addressBack = AddressBack::AfterChecks};
    return SendByte(kCommand, address, value, handle);
}

int GetDAC(unsigned char* address, unsigned char* value, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x2A};
    return ReadByte(kCommand, address, value, handle);
}

int CheckPowerParameter(unsigned char* address, unsigned char* result, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x2B};
    return ReadByte(kCommand, address, result, handle);
}

int SolidifyDACandPowerlist(unsigned char* address, unsigned char* table, unsigned char* result,
                            int handle) {
    const ApiLock lock;
    if (AnyNull(table, result)) return kParameterError;
    static constexpr Command kCommand{.code = 0x2C};
    return Transact(kCommand, address, handle, Request{}.Bytes(table, kPowerTableBytes),
                    [&](const Reply& reply) { *result = reply.Data(0); });
}

int GetStartInformation(unsigned char* address, unsigned char* info0, unsigned char* info1,
                        unsigned char* info2, unsigned char* info3, unsigned char* info4,
                        unsigned char* info5, unsigned char* info6, unsigned char* info7,
                        unsigned char* info8, int handle) {
    const ApiLock lock;
    if (AnyNull(info0, info1, info2, info3, info4, info5, info6, info7, info8))
        return kParameterError;
    static constexpr Command kCommand{.code = 0x2D};
    return Transact(kCommand, address, handle, Request{}, [&](const Reply& reply) {
        unsigned char* const info[kStartInformationBytes] = {info0, info1, info2, info3, info4,
                                                             info5, info6, info7, info8};
        for (std::size_t i = 0; i < kStartInformationBytes; ++i)
            *info[i] = reply.Data(i);
    });
}

int RfOutput(unsigned char* address, unsigned char setting, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x30};
    return SendByte(kCommand, address, setting, handle);
}

int DeleteRfOutput(unsigned char* address, unsigned char* result, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x32};
    return ReadByte(kCommand, address, result, handle);
}
