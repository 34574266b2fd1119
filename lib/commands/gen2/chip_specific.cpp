// Chip-specific Gen2 commands: the work parameter of Monza 4QT tags (Cmd 0x11 read, 0x12
// write), addressed like every tag access, and the tag custom-function byte (Cmd 0x3A).
#include <velmora.h>

#include "gen2/commands.h"
#include "gen2/tag_target.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"

using namespace velmora::link;
using namespace velmora::gen2;

int velmora::commands::GetMonza4QTWorkParamter_G2(
    unsigned char* address, const unsigned char* epc, unsigned char epcWords,
    const unsigned char* password, unsigned char maskBank, const unsigned char* maskAddress,
    unsigned char maskBits, const unsigned char* maskBytes, unsigned char* workParameter,
    unsigned int* errorCode, const ExchangeContext& context) {
    if (AnyNull(workParameter, errorCode)) return kParameterError;
    static constexpr Command kCommand = TagAccess(0x11, ScanTime::Lowered, AddressBack::OnSuccess);
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    Request request;
    tag.WriteInto(request, [&](Request& fields) { fields.Secret(password, kPasswordBytes); });
    return Transact(
        kCommand, address, context, request,
        [&](const Reply& reply) { *workParameter = reply.Data(1); }, errorCode);
}

int velmora::commands::SetMonza4QTWorkParamter_G2(
    unsigned char* address, const unsigned char* epc, unsigned char epcWords,
    unsigned char workParameter, const unsigned char* password, unsigned char maskBank,
    const unsigned char* maskAddress, unsigned char maskBits, const unsigned char* maskBytes,
    unsigned int* errorCode, const ExchangeContext& context) {
    static constexpr Command kCommand =
        TagAccess(0x12, ScanTime::LoweredAfter, AddressBack::OnSuccess);
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    // The work parameter travels as two bytes, 0x00 first.
    return TransactOnTag(kCommand, address, tag, errorCode, context, [&](Request& fields) {
        fields.Byte(0x00).Byte(workParameter).Secret(password, kPasswordBytes);
    });
}

int velmora::commands::SetTagCustomFunction(unsigned char* address, unsigned char* customFunction,
                                            const ExchangeContext& context) {
    if (AnyNull(customFunction)) return kParameterError;
    static constexpr Command kCommand{.code = 0x3A};
    Request request;
    request.Byte(*customFunction);
    return Transact(kCommand, address, context, request,
                    [&](const Reply& reply) { *customFunction = reply.Data(0); });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int GetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epcWords, const unsigned char* password,
                               unsigned char maskBank, const unsigned char* maskAddress,
                               unsigned char maskBits, const unsigned char* maskBytes,
                               unsigned char* workParameter, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::GetMonza4QTWorkParamter_G2>(
        handle, address, epc, epcWords, password, maskBank, maskAddress, maskBits, maskBytes,
        workParameter, errorCode);
}

int SetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epcWords, unsigned char workParameter,
                               const unsigned char* password, unsigned char maskBank,
                               const unsigned char* maskAddress, unsigned char maskBits,
                               const unsigned char* maskBytes, unsigned int* errorCode,
                               int handle) {
    return OnTableLink<velmora::commands::SetMonza4QTWorkParamter_G2>(
        handle, address, epc, epcWords, workParameter, password, maskBank, maskAddress, maskBits,
        maskBytes, errorCode);
}

int SetTagCustomFunction(unsigned char* address, unsigned char* customFunction, int handle) {
    return OnTableLink<velmora::commands::SetTagCustomFunction>(handle, address, customFunction);
}
