// Test frequency, AD and A values, adjustment block, antenna and power checks, DC offset,
// QS values and the flash ROM command.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/entry_point.h"
#include "link/transaction.h"
#include "service/commands.h"

using namespace velmora::link;

namespace {
// The adjustment block is copied whole, whatever the answer's Len: past a short frame
// the copy takes its CRC and the cleared bytes of RxBuffer behind it.
constexpr std::size_t kAdjustBlockBytes = 148;
}  // namespace

int velmora::commands::EnableTestFreq(unsigned char* address, unsigned int* first,
                                      unsigned char second, const ExchangeContext& context) {
    if (AnyNull(first)) return kParameterError;
    static constexpr Command kCommand{.code = 0x60};  // shared with SetWorkTime
    return Transact(kCommand, address, context, Request{}.U32Le(*first).Byte(second));
}

int velmora::commands::GetADValue(unsigned char* address, unsigned char selector,
                                  unsigned short* value, const ExchangeContext& context) {
    if (AnyNull(value)) return kParameterError;
    static constexpr Command kCommand{.code = 0x61};  // shared with GetWorkTime
    return Transact(kCommand, address, context, Request{}.Byte(selector),
                    [&](const Reply& reply) { *value = reply.DataU16Le(0); });
}

int velmora::commands::SetAValue(unsigned char* address, unsigned char selector,
                                 unsigned int* first, unsigned int* second,
                                 const ExchangeContext& context) {
    if (AnyNull(first, second)) return kParameterError;
    static constexpr Command kCommand{.code = 0x62};
    return Transact(kCommand, address, context,
                    Request{}.Byte(selector).U32Le(*first).U32Le(*second));
}

int velmora::commands::GetAdjustPara(unsigned char* address, unsigned char* block,
                                     const ExchangeContext& context) {
    if (AnyNull(block)) return kParameterError;
    static constexpr Command kCommand{.code = 0x65};
    return Transact(kCommand, address, context, Request{},
                    [&](const Reply& reply) { reply.CopyData(0, kAdjustBlockBytes, block); });
}

int velmora::commands::SetCheckAnt(unsigned char* address, unsigned char setting,
                                   const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x66};
    return SendByte(kCommand, address, setting, context);
}

int velmora::commands::GetCheckPWR(unsigned char* address, unsigned short* first,
                                   unsigned short* second, const ExchangeContext& context) {
    if (AnyNull(first, second)) return kParameterError;
    static constexpr Command kCommand{.code = 0x67};
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) {
        *first = reply.DataU16Le(0);
        *second = reply.DataU16Le(2);
    });
}

int velmora::commands::SetDCOffset(unsigned char* address, unsigned short* offset,
                                   const ExchangeContext& context) {
    if (AnyNull(offset)) return kParameterError;
    static constexpr Command kCommand{.code = 0x6C};
    return Transact(kCommand, address, context, Request{}.U16Le(*offset));
}

int velmora::commands::SetQS(unsigned char* address, unsigned char first, unsigned char second,
                             const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x81};
    return Transact(kCommand, address, context, Request{}.Byte(first).Byte(second));
}

int velmora::commands::GetQS(unsigned char* address, unsigned char* first, unsigned char* second,
                             const ExchangeContext& context) {
    if (AnyNull(first, second)) return kParameterError;
    static constexpr Command kCommand{.code = 0x82};
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) {
        *first = reply.Data(0);
        *second = reply.Data(1);
    });
}

int velmora::commands::SetFlashRom(unsigned char* address, const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x84, .addressBack = AddressBack::Never};
    return Plain(kCommand, address, context);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int EnableTestFreq(unsigned char* address, unsigned int* first, unsigned char second, int handle) {
    return OnTableLink<velmora::commands::EnableTestFreq>(handle, address, first, second);
}

int GetADValue(unsigned char* address, unsigned char selector, unsigned short* value, int handle) {
    return OnTableLink<velmora::commands::GetADValue>(handle, address, selector, value);
}

int SetAValue(unsigned char* address, unsigned char selector, unsigned int* first,
              unsigned int* second, int handle) {
    return OnTableLink<velmora::commands::SetAValue>(handle, address, selector, first, second);
}

int GetAdjustPara(unsigned char* address, unsigned char* block, int handle) {
    return OnTableLink<velmora::commands::GetAdjustPara>(handle, address, block);
}

int SetCheckAnt(unsigned char* address, unsigned char setting, int handle) {
    return OnTableLink<velmora::commands::SetCheckAnt>(handle, address, setting);
}

int GetCheckPWR(unsigned char* address, unsigned short* first, unsigned short* second, int handle) {
    return OnTableLink<velmora::commands::GetCheckPWR>(handle, address, first, second);
}

int SetDCOffset(unsigned char* address, unsigned short* offset, int handle) {
    return OnTableLink<velmora::commands::SetDCOffset>(handle, address, offset);
}

int SetQS(unsigned char* address, unsigned char first, unsigned char second, int handle) {
    return OnTableLink<velmora::commands::SetQS>(handle, address, first, second);
}

int GetQS(unsigned char* address, unsigned char* first, unsigned char* second, int handle) {
    return OnTableLink<velmora::commands::GetQS>(handle, address, first, second);
}

int SetFlashRom(unsigned char* address, int handle) {
    return OnTableLink<velmora::commands::SetFlashRom>(handle, address);
}
