// Gen2 kill, lock, privacy and EAS commands (Cmd 0x05, 0x06, 0x08 to 0x0E). The ones that
// name a tag use the EPC-or-mask addressing; all hand the tag's error code out.
#include <velmora.h>

#include "gen2/commands.h"
#include "gen2/tag_target.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"

using namespace velmora::link;
using namespace velmora::gen2;

namespace {

constexpr Command kKill = TagAccess(0x05);
constexpr Command kLock = TagAccess(0x06);
constexpr Command kSetPrivacyByEpc = TagAccess(0x08);
constexpr Command kSetPrivacyWithoutEpc = TagAccess(0x09);
constexpr Command kResetPrivacy = TagAccess(0x0A);
constexpr Command kCheckPrivacy = TagAccess(0x0B);
constexpr Command kEasConfigure = TagAccess(0x0C, ScanTime::Lowered, AddressBack::OnSuccess);
constexpr Command kEasAlarm = TagAccess(0x0D, ScanTime::Lowered, AddressBack::OnSuccess);
constexpr Command kBlockLock = TagAccess(0x0E);

// Tag named by EPC or mask, then the password, then nothing but the mask block.
int PasswordOnly(const Command& command, unsigned char* address, const TagTarget& tag,
                 const unsigned char* password, unsigned int* error_code,
                 const ExchangeContext& context) {
    return TransactOnTag(command, address, tag, error_code, context,
                         [&](Request& fields) { fields.Secret(password, kPasswordBytes); });
}

// Tag named by EPC or mask, the password, then one parameter byte.
int PasswordThenByte(const Command& command, unsigned char* address, const TagTarget& tag,
                     const unsigned char* password, unsigned char value, unsigned int* error_code,
                     const ExchangeContext& context) {
    return TransactOnTag(command, address, tag, error_code, context, [&](Request& fields) {
        fields.Secret(password, kPasswordBytes).Byte(value);
    });
}

// No tag named: the password alone.
int UntargetedPassword(const Command& command, unsigned char* address,
                       const unsigned char* password, unsigned int* error_code,
                       const ExchangeContext& context) {
    if (AnyNull(error_code)) return kParameterError;
    Request request;
    request.Secret(password, kPasswordBytes);
    return Transact(command, address, context, request, error_code);
}

}  // namespace

int velmora::commands::KillTag_G2(unsigned char* address, const unsigned char* epc,
                                  unsigned char epc_words, const unsigned char* kill_password,
                                  unsigned char mask_bank, const unsigned char* mask_address,
                                  unsigned char mask_bits, const unsigned char* mask_bytes,
                                  unsigned int* error_code, const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return PasswordOnly(kKill, address, tag, kill_password, error_code, context);
}

int velmora::commands::Lock_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epc_words, unsigned char lock_byte1,
                               unsigned char lock_byte2, const unsigned char* password,
                               unsigned char mask_bank, const unsigned char* mask_address,
                               unsigned char mask_bits, const unsigned char* mask_bytes,
                               unsigned int* error_code, const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return TransactOnTag(kLock, address, tag, error_code, context, [&](Request& fields) {
        fields.Byte(lock_byte1).Byte(lock_byte2).Secret(password, kPasswordBytes);
    });
}

int velmora::commands::BlockLock_G2(unsigned char* address, const unsigned char* epc,
                                    unsigned char epc_words, const unsigned char* password,
                                    unsigned char block_lock_byte, unsigned char mask_bank,
                                    const unsigned char* mask_address, unsigned char mask_bits,
                                    const unsigned char* mask_bytes, unsigned int* error_code,
                                    const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return PasswordThenByte(kBlockLock, address, tag, password, block_lock_byte, error_code,
                            context);
}

int velmora::commands::SetPrivacyByEPC_G2(unsigned char* address, const unsigned char* epc,
                                          unsigned char epc_words, const unsigned char* password,
                                          unsigned char mask_bank,
                                          const unsigned char* mask_address,
                                          unsigned char mask_bits, const unsigned char* mask_bytes,
                                          unsigned int* error_code,
                                          const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return PasswordOnly(kSetPrivacyByEpc, address, tag, password, error_code, context);
}

int velmora::commands::SetPrivacyWithoutEPC_G2(unsigned char* address,
                                               const unsigned char* password,
                                               unsigned int* error_code,
                                               const ExchangeContext& context) {
    return UntargetedPassword(kSetPrivacyWithoutEpc, address, password, error_code, context);
}

int velmora::commands::ResetPrivacy_G2(unsigned char* address, const unsigned char* password,
                                       unsigned int* error_code, const ExchangeContext& context) {
    return UntargetedPassword(kResetPrivacy, address, password, error_code, context);
}

int velmora::commands::CheckPrivacy_G2(unsigned char* address, unsigned char* privacy_state,
                                       unsigned int* error_code, const ExchangeContext& context) {
    if (AnyNull(privacy_state, error_code)) return kParameterError;
    return Transact(
        kCheckPrivacy, address, context, Request{},
        [&](const Reply& reply) { *privacy_state = reply.Data(0); }, error_code);
}

int velmora::commands::EASConfigure_G2(unsigned char* address, const unsigned char* epc,
                                       unsigned char epc_words, const unsigned char* password,
                                       unsigned char eas_byte, unsigned char mask_bank,
                                       const unsigned char* mask_address, unsigned char mask_bits,
                                       const unsigned char* mask_bytes, unsigned int* error_code,
                                       const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return PasswordThenByte(kEasConfigure, address, tag, password, eas_byte, error_code, context);
}

int velmora::commands::EASAlarm_G2(unsigned char* address, unsigned int* error_code,
                                   const ExchangeContext& context) {
    if (AnyNull(error_code)) return kParameterError;
    return Transact(kEasAlarm, address, context, Request{}, error_code);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int KillTag_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
               const unsigned char* kill_password, unsigned char mask_bank,
               const unsigned char* mask_address, unsigned char mask_bits,
               const unsigned char* mask_bytes, unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::KillTag_G2>(handle, address, epc, epc_words,
                                                      kill_password, mask_bank, mask_address,
                                                      mask_bits, mask_bytes, error_code);
}

int Lock_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
            unsigned char lock_byte1, unsigned char lock_byte2, const unsigned char* password,
            unsigned char mask_bank, const unsigned char* mask_address, unsigned char mask_bits,
            const unsigned char* mask_bytes, unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::Lock_G2>(handle, address, epc, epc_words, lock_byte1,
                                                   lock_byte2, password, mask_bank, mask_address,
                                                   mask_bits, mask_bytes, error_code);
}

int BlockLock_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                 const unsigned char* password, unsigned char block_lock_byte,
                 unsigned char mask_bank, const unsigned char* mask_address,
                 unsigned char mask_bits, const unsigned char* mask_bytes, unsigned int* error_code,
                 int handle) {
    return OnTableLink<velmora::commands::BlockLock_G2>(handle, address, epc, epc_words, password,
                                                        block_lock_byte, mask_bank, mask_address,
                                                        mask_bits, mask_bytes, error_code);
}

int SetPrivacyByEPC_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                       const unsigned char* password, unsigned char mask_bank,
                       const unsigned char* mask_address, unsigned char mask_bits,
                       const unsigned char* mask_bytes, unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::SetPrivacyByEPC_G2>(handle, address, epc, epc_words,
                                                              password, mask_bank, mask_address,
                                                              mask_bits, mask_bytes, error_code);
}

int SetPrivacyWithoutEPC_G2(unsigned char* address, const unsigned char* password,
                            unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::SetPrivacyWithoutEPC_G2>(handle, address, password,
                                                                   error_code);
}

int ResetPrivacy_G2(unsigned char* address, const unsigned char* password, unsigned int* error_code,
                    int handle) {
    return OnTableLink<velmora::commands::ResetPrivacy_G2>(handle, address, password, error_code);
}

int CheckPrivacy_G2(unsigned char* address, unsigned char* privacy_state, unsigned int* error_code,
                    int handle) {
    return OnTableLink<velmora::commands::CheckPrivacy_G2>(handle, address, privacy_state,
                                                           error_code);
}

int EASConfigure_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                    const unsigned char* password, unsigned char eas_byte, unsigned char mask_bank,
                    const unsigned char* mask_address, unsigned char mask_bits,
                    const unsigned char* mask_bytes, unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::EASConfigure_G2>(
        handle, address, epc, epc_words, password, eas_byte, mask_bank, mask_address, mask_bits,
        mask_bytes, error_code);
}

int EASAlarm_G2(unsigned char* address, unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::EASAlarm_G2>(handle, address, error_code);
}
