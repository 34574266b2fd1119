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
    unsigned char* address, const unsigned char* epc, unsigned char epc_words,
    const unsigned char* password, unsigned char mask_bank, const unsigned char* mask_address,
    unsigned char mask_bits, const unsigned char* mask_bytes, unsigned char* work_parameter,
    unsigned int* error_code, const ExchangeContext& context) {
    if (AnyNull(work_parameter, error_code)) return kParameterError;
    static constexpr Command kCommand = TagAccess(0x11, ScanTime::Lowered, AddressBack::OnSuccess);
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    Request request;
    tag.WriteInto(request, [&](Request& fields) { fields.Secret(password, kPasswordBytes); });
    return Transact(
        kCommand, address, context, request,
        [&](const Reply& reply) { *work_parameter = reply.Data(1); }, error_code);
}

int velmora::commands::SetMonza4QTWorkParamter_G2(
    unsigned char* address, const unsigned char* epc, unsigned char epc_words,
    unsigned char work_parameter, const unsigned char* password, unsigned char mask_bank,
    const unsigned char* mask_address, unsigned char mask_bits, const unsigned char* mask_bytes,
    unsigned int* error_code, const ExchangeContext& context) {
    static constexpr Command kCommand =
        TagAccess(0x12, ScanTime::LoweredAfter, AddressBack::OnSuccess);
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    // The work parameter travels as two bytes, 0x00 first.
    return TransactOnTag(kCommand, address, tag, error_code, context, [&](Request& fields) {
        fields.Byte(0x00).Byte(work_parameter).Secret(password, kPasswordBytes);
    });
}

int velmora::commands::SetTagCustomFunction(unsigned char* address, unsigned char* custom_function,
                                            const ExchangeContext& context) {
    if (AnyNull(custom_function)) return kParameterError;
    static constexpr Command kCommand{.code = 0x3A};
    Request request;
    request.Byte(*custom_function);
    return Transact(kCommand, address, context, request,
                    [&](const Reply& reply) { *custom_function = reply.Data(0); });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int GetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epc_words, const unsigned char* password,
                               unsigned char mask_bank, const unsigned char* mask_address,
                               unsigned char mask_bits, const unsigned char* mask_bytes,
                               unsigned char* work_parameter, unsigned int* error_code,
                               int handle) {
    return OnTableLink<velmora::commands::GetMonza4QTWorkParamter_G2>(
        handle, address, epc, epc_words, password, mask_bank, mask_address, mask_bits, mask_bytes,
        work_parameter, error_code);
}

int SetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epc_words, unsigned char work_parameter,
                               const unsigned char* password, unsigned char mask_bank,
                               const unsigned char* mask_address, unsigned char mask_bits,
                               const unsigned char* mask_bytes, unsigned int* error_code,
                               int handle) {
    return OnTableLink<velmora::commands::SetMonza4QTWorkParamter_G2>(
        handle, address, epc, epc_words, work_parameter, password, mask_bank, mask_address,
        mask_bits, mask_bytes, error_code);
}

int SetTagCustomFunction(unsigned char* address, unsigned char* custom_function, int handle) {
    return OnTableLink<velmora::commands::SetTagCustomFunction>(handle, address, custom_function);
}
