// ISO 18000-6B memory commands on the tag named by its UID: read, write, lock and lock
// query. Status 0 sets the error code to -1, Status 0xFC to the tag's code in Data[0].
#include <velmora.h>

#include "iso6b/commands.h"
#include "iso6b/tag_commands.h"
#include "link/api_lock.h"
#include "link/entry_point.h"

using namespace velmora::link;
using velmora::iso6b::AddressedToUid;
using velmora::iso6b::ErrorCodeOf;
using velmora::iso6b::kMinDataLen;

namespace {

constexpr Command kReadData{
    .code = 0x52, .status = StatusRule::TagError, .addressBack = AddressBack::AfterChecks};
constexpr Command kWriteData{
    .code = 0x53, .status = StatusRule::TagError, .addressBack = AddressBack::AfterChecks};
constexpr Command kCheckLock{
    .code = 0x54, .status = StatusRule::TagError, .addressBack = AddressBack::OnSuccess};
constexpr Command kLock{
    .code = 0x55, .status = StatusRule::TagError, .addressBack = AddressBack::AfterChecks};

}  // namespace

int velmora::commands::ReadData_6B(unsigned char* address, unsigned char* uid,
                                   unsigned char startAddress, unsigned char byteCount,
                                   unsigned char* data, int* errorCode,
                                   const ExchangeContext& context) {
    if (AnyNull(address, uid, errorCode) || (byteCount != 0 && data == nullptr))
        return kParameterError;
    Request request;
    AddressedToUid(request, startAddress, uid).Byte(byteCount);
    return Transact(
        kReadData, address, context, request,
        [&](const Reply& reply) {
            // As many bytes as were asked for, whatever the answer's length.
            if (reply.Len() >= kMinDataLen) reply.CopyData(0, byteCount, data);
        },
        ErrorCodeOf(errorCode));
}

int velmora::commands::WriteData_6B(unsigned char* address, unsigned char* uid,
                                    unsigned char startAddress, unsigned char* data,
                                    unsigned char dataLength, unsigned char* writtenLength,
                                    int* errorCode, const ExchangeContext& context) {
    if (AnyNull(address, uid, writtenLength, errorCode)) return kParameterError;
    // More than 242 data bytes would not fit a frame: the request refuses them.
    Request request;
    AddressedToUid(request, startAddress, uid).Bytes(data, dataLength);
    return Transact(
        kWriteData, address, context, request, [&](const Reply&) { *writtenLength = dataLength; },
        ErrorCodeOf(errorCode));
}

int velmora::commands::Lock_6B(unsigned char* address, unsigned char* uid,
                               unsigned char lockAddress, int* errorCode,
                               const ExchangeContext& context) {
    if (AnyNull(address, uid, errorCode)) return kParameterError;
    Request request;
    AddressedToUid(request, lockAddress, uid);
    return Transact(kLock, address, context, request, ErrorCodeOf(errorCode));
}

int velmora::commands::CheckLock_6B(unsigned char* address, unsigned char* uid,
                                    unsigned char lockAddress, unsigned char* lockState,
                                    int* errorCode, const ExchangeContext& context) {
    if (AnyNull(address, uid, lockState, errorCode)) return kParameterError;
    Request request;
    AddressedToUid(request, lockAddress, uid);
    return Transact(
        kCheckLock, address, context, request,
        [&](const Reply& reply) { *lockState = reply.Data(0); }, ErrorCodeOf(errorCode));
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int ReadData_6B(unsigned char* address, unsigned char* uid, unsigned char startAddress,
                unsigned char byteCount, unsigned char* data, int* errorCode, int handle) {
    return OnTableLink<velmora::commands::ReadData_6B>(handle, address, uid, startAddress,
                                                       byteCount, data, errorCode);
}

int WriteData_6B(unsigned char* address, unsigned char* uid, unsigned char startAddress,
                 unsigned char* data, unsigned char dataLength, unsigned char* writtenLength,
                 int* errorCode, int handle) {
    return OnTableLink<velmora::commands::WriteData_6B>(handle, address, uid, startAddress, data,
                                                        dataLength, writtenLength, errorCode);
}

int Lock_6B(unsigned char* address, unsigned char* uid, unsigned char lockAddress, int* errorCode,
            int handle) {
    return OnTableLink<velmora::commands::Lock_6B>(handle, address, uid, lockAddress, errorCode);
}

int CheckLock_6B(unsigned char* address, unsigned char* uid, unsigned char lockAddress,
                 unsigned char* lockState, int* errorCode, int handle) {
    return OnTableLink<velmora::commands::CheckLock_6B>(handle, address, uid, lockAddress,
                                                        lockState, errorCode);
}
