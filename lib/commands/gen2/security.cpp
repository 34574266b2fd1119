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
                 const unsigned char* password, unsigned int* errorCode,
                 const ExchangeContext& context) {
    return TransactOnTag(command, address, tag, errorCode, context,
                         [&](Request& fields) { fields.Secret(password, kPasswordBytes); });
}

// Tag named by EPC or mask, the password, then one parameter byte.
int PasswordThenByte(const Command& command, unsigned char* address, const TagTarget& tag,
                     const unsigned char* password, unsigned char value, unsigned int* errorCode,
                     const ExchangeContext& context) {
    return TransactOnTag(command, address, tag, errorCode, context, [&](Request& fields) {
        fields.Secret(password, kPasswordBytes).Byte(value);
    });
}

// No tag named: the password alone.
int UntargetedPassword(const Command& command, unsigned char* address,
                       const unsigned char* password, unsigned int* errorCode,
                       const ExchangeContext& context) {
    if (AnyNull(errorCode)) return kParameterError;
    Request request;
    request.Secret(password, kPasswordBytes);
    return Transact(command, address, context, request, errorCode);
}

}  // namespace

int velmora::commands::KillTag_G2(unsigned char* address, const unsigned char* epc,
                                  unsigned char epcWords, const unsigned char* killPassword,
                                  unsigned char maskBank, const unsigned char* maskAddress,
                                  unsigned char maskBits, const unsigned char* maskBytes,
                                  unsigned int* errorCode, const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return PasswordOnly(kKill, address, tag, killPassword, errorCode, context);
}

int velmora::commands::Lock_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epcWords, unsigned char lockByte1,
                               unsigned char lockByte2, const unsigned char* password,
                               unsigned char maskBank, const unsigned char* maskAddress,
                               unsigned char maskBits, const unsigned char* maskBytes,
                               unsigned int* errorCode, const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return TransactOnTag(kLock, address, tag, errorCode, context, [&](Request& fields) {
        fields.Byte(lockByte1).Byte(lockByte2).Secret(password, kPasswordBytes);
    });
}

int velmora::commands::BlockLock_G2(unsigned char* address, const unsigned char* epc,
                                    unsigned char epcWords, const unsigned char* password,
                                    unsigned char blockLockByte, unsigned char maskBank,
                                    const unsigned char* maskAddress, unsigned char maskBits,
                                    const unsigned char* maskBytes, unsigned int* errorCode,
                                    const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return PasswordThenByte(kBlockLock, address, tag, password, blockLockByte, errorCode, context);
}

int velmora::commands::SetPrivacyByEPC_G2(unsigned char* address, const unsigned char* epc,
                                          unsigned char epcWords, const unsigned char* password,
                                          unsigned char maskBank, const unsigned char* maskAddress,
                                          unsigned char maskBits, const unsigned char* maskBytes,
                                          unsigned int* errorCode, const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return PasswordOnly(kSetPrivacyByEpc, address, tag, password, errorCode, context);
}

int velmora::commands::SetPrivacyWithoutEPC_G2(unsigned char* address,
                                               const unsigned char* password,
                                               unsigned int* errorCode,
                                               const ExchangeContext& context) {
    return UntargetedPassword(kSetPrivacyWithoutEpc, address, password, errorCode, context);
}

int velmora::commands::ResetPrivacy_G2(unsigned char* address, const unsigned char* password,
                                       unsigned int* errorCode, const ExchangeContext& context) {
    return UntargetedPassword(kResetPrivacy, address, password, errorCode, context);
}

int velmora::commands::CheckPrivacy_G2(unsigned char* address, unsigned char* privacyState,
                                       unsigned int* errorCode, const ExchangeContext& context) {
    if (AnyNull(privacyState, errorCode)) return kParameterError;
    return Transact(
        kCheckPrivacy, address, context, Request{},
        [&](const Reply& reply) { *privacyState = reply.Data(0); }, errorCode);
}

int velmora::commands::EASConfigure_G2(unsigned char* address, const unsigned char* epc,
                                       unsigned char epcWords, const unsigned char* password,
                                       unsigned char easByte, unsigned char maskBank,
                                       const unsigned char* maskAddress, unsigned char maskBits,
                                       const unsigned char* maskBytes, unsigned int* errorCode,
                                       const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return PasswordThenByte(kEasConfigure, address, tag, password, easByte, errorCode, context);
}

int velmora::commands::EASAlarm_G2(unsigned char* address, unsigned int* errorCode,
                                   const ExchangeContext& context) {
    if (AnyNull(errorCode)) return kParameterError;
    return Transact(kEasAlarm, address, context, Request{}, errorCode);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int KillTag_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
               const unsigned char* killPassword, unsigned char maskBank,
               const unsigned char* maskAddress, unsigned char maskBits,
               const unsigned char* maskBytes, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::KillTag_G2>(handle, address, epc, epcWords, killPassword,
                                                      maskBank, maskAddress, maskBits, maskBytes,
                                                      errorCode);
}

int Lock_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
            unsigned char lockByte1, unsigned char lockByte2, const unsigned char* password,
            unsigned char maskBank, const unsigned char* maskAddress, unsigned char maskBits,
            const unsigned char* maskBytes, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::Lock_G2>(handle, address, epc, epcWords, lockByte1,
                                                   lockByte2, password, maskBank, maskAddress,
                                                   maskBits, maskBytes, errorCode);
}

int BlockLock_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                 const unsigned char* password, unsigned char blockLockByte, unsigned char maskBank,
                 const unsigned char* maskAddress, unsigned char maskBits,
                 const unsigned char* maskBytes, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::BlockLock_G2>(handle, address, epc, epcWords, password,
                                                        blockLockByte, maskBank, maskAddress,
                                                        maskBits, maskBytes, errorCode);
}

int SetPrivacyByEPC_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                       const unsigned char* password, unsigned char maskBank,
                       const unsigned char* maskAddress, unsigned char maskBits,
                       const unsigned char* maskBytes, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::SetPrivacyByEPC_G2>(handle, address, epc, epcWords,
                                                              password, maskBank, maskAddress,
                                                              maskBits, maskBytes, errorCode);
}

int SetPrivacyWithoutEPC_G2(unsigned char* address, const unsigned char* password,
                            unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::SetPrivacyWithoutEPC_G2>(handle, address, password,
                                                                   errorCode);
}

int ResetPrivacy_G2(unsigned char* address, const unsigned char* password, unsigned int* errorCode,
                    int handle) {
    return OnTableLink<velmora::commands::ResetPrivacy_G2>(handle, address, password, errorCode);
}

int CheckPrivacy_G2(unsigned char* address, unsigned char* privacyState, unsigned int* errorCode,
                    int handle) {
    return OnTableLink<velmora::commands::CheckPrivacy_G2>(handle, address, privacyState,
                                                           errorCode);
}

int EASConfigure_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                    const unsigned char* password, unsigned char easByte, unsigned char maskBank,
                    const unsigned char* maskAddress, unsigned char maskBits,
                    const unsigned char* maskBytes, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::EASConfigure_G2>(handle, address, epc, epcWords, password,
                                                           easByte, maskBank, maskAddress, maskBits,
                                                           maskBytes, errorCode);
}

int EASAlarm_G2(unsigned char* address, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::EASAlarm_G2>(handle, address, errorCode);
}
