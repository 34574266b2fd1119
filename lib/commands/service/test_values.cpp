// Test frequency, AD and A values, adjustment block, antenna and power checks, DC offset,
// QS values and the flash ROM command.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/transaction.h"

using namespace velmora::link;

namespace {
// The adjustment block is copied whole, whatever the answer's Len: past a short frame
// the copy takes its CRC and the cleared bytes of RxBuffer behind it.
constexpr std::size_t kAdjustBlockBytes = 148;
}  // namespace

int EnableTestFreq(unsigned char* address, unsigned int* first, unsigned char second, int handle) {
    const ApiLock lock;
    if (AnyNull(first)) return kParameterError;
    static constexpr Command kCommand{.code = 0x60};  // shared with SetWorkTime
    return Transact(kCommand, address, handle, Request{}.U32Le(*first).Byte(second));
}

int GetADValue(unsigned char* address, unsigned char selector, unsigned short* value, int handle) {
    const ApiLock lock;
    if (AnyNull(value)) return kParameterError;
    static constexpr Command kCommand{.code = 0x61};  // shared with GetWorkTime
    return Transact(kCommand, address, handle, Request{}.Byte(selector),
                    [&](const Reply& reply) { *value = reply.DataU16Le(0); });
}

int SetAValue(unsigned char* address, unsigned char selector, unsigned int* first,
              unsigned int* second, int handle) {
    const ApiLock lock;
    if (AnyNull(first, second)) return kParameterError;
    static constexpr Command kCommand{.code = 0x62};
    return Transact(kCommand, address, handle,
                    Request{}.Byte(selector).U32Le(*first).U32Le(*second));
}

int GetAdjustPara(unsigned char* address, unsigned char* block, int handle) {
    const ApiLock lock;
    if (AnyNull(block)) return kParameterError;
    static constexpr Command kCommand{.code = 0x65};
    return Transact(kCommand, address, handle, Request{},
                    [&](const Reply& reply) { reply.CopyData(0, kAdjustBlockBytes, block); });
}

int SetCheckAnt(unsigned char* address, unsigned char setting, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x66};
    return SendByte(kCommand, address, setting, handle);
}

int GetCheckPWR(unsigned char* address, unsigned short* first, unsigned short* second, int handle) {
    const ApiLock lock;
    if (AnyNull(first, second)) return kParameterError;
    static constexpr Command kCommand{.code = 0x67};
    return Transact(kCommand, address, handle, Request{}, [&](const Reply& reply) {
        *first = reply.DataU16Le(0);
        *second = reply.DataU16Le(2);
    });
}

int SetDCOffset(unsigned char* address, unsigned short* offset, int handle) {
    const ApiLock lock;
    if (AnyNull(offset)) return kParameterError;
    static constexpr Command kCommand{.code = 0x6C};
    return Transact(kCommand, address, handle, Request{}.U16Le(*offset));
}

int SetQS(unsigned char* address, unsigned char first, unsigned char second, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x81};
    return Transact(kCommand, address, handle, Request{}.Byte(first).Byte(second));
}

int GetQS(unsigned char* address, unsigned char* first, unsigned char* second, int handle) {
    const ApiLock lock;
    if (AnyNull(first, second)) return kParameterError;
    static constexpr Command kCommand{.code = 0x82};
    return Transact(kCommand, address, handle, Request{}, [&](const Reply& reply) {
        *first = reply.Data(0);
        *second = reply.Data(1);
    });
}

int SetFlashRom(unsigned char* address, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x84, .addressBack = AddressBack::Never};
    return Plain(kCommand, address, handle);
}
