// ISO 18000-6B memory commands on the tag named by its UID: read, write, lock and lock
// query. Status 0 sets the error code to -1, Status 0xFC to the tag's code in Data[0].
#include <velmora.h>

#include "iso6b/tag_commands.h"
#include "link/api_lock.h"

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

int ReadData_6B(unsigned char* address, unsigned char* uid, unsigned char startAddress,
                unsigned char byteCount, unsigned char* data, int* errorCode, int handle) {
    const ApiLock lock;
    if (AnyNull(address, uid, errorCode) || (byteCount != 0 && data == nullptr))
        return kParameterError;
    Request request;
    AddressedToUid(request, startAddress, uid).Byte(byteCount);
    return Transact(
        kReadData, address, handle, request,
        [&](const Reply& reply) {
            // As many bytes as were asked for, whatever the answer's length.
            if (reply.Len() >= kMinDataLen) reply.CopyData(0, byteCount, data);
        },
        ErrorCodeOf(errorCode));
}

int WriteData_6B(unsigned char* address, unsigned char* uid, unsigned char startAddress,
                 unsigned char* data, unsigned char dataLength, unsigned char* writtenLength,
                 int* errorCode, int handle) {
    const ApiLock lock;
    if (AnyNull(address, uid, writtenLength, errorCode)) return kParameterError;
    // More than 242 data bytes would not fit a frame: the request refuses them.
    Request request;
    AddressedToUid(request, startAddress, uid).Bytes(data, dataLength);
    return Transact(
        kWriteData, address, handle, request, [&](const Reply&) { *writtenLength = dataLength; },
        ErrorCodeOf(errorCode));
}

int Lock_6B(unsigned char* address, unsigned char* uid, unsigned char lockAddress, int* errorCode,
            int handle) {
    const ApiLock lock;
    if (AnyNull(address, uid, errorCode)) return kParameterError;
    Request request;
    AddressedToUid(request, lockAddress, uid);
    return Transact(kLock, address, handle, request, ErrorCodeOf(errorCode));
}

int CheckLock_6B(unsigned char* address, unsigned char* uid, unsigned char lockAddress,
                 unsigned char* lockState, int* errorCode, int handle) {
    const ApiLock lock;
    if (AnyNull(address, uid, lockState, errorCode)) return kParameterError;
    Request request;
    AddressedToUid(request, lockAddress, uid);
    return Transact(
        kCheckLock, address, handle, request,
        [&](const Reply& reply) { *lockState = reply.Data(0); }, ErrorCodeOf(errorCode));
}
