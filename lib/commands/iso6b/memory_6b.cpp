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
                                   unsigned char start_address, unsigned char byte_count,
                                   unsigned char* data, int* error_code,
                                   const ExchangeContext& context) {
    if (AnyNull(address, uid, error_code) || (byte_count != 0 && data == nullptr))
        return kParameterError;
    Request request;
    AddressedToUid(request, start_address, uid).Byte(byte_count);
    return Transact(
        kReadData, address, context, request,
        [&](const Reply& reply) {
            // As many bytes as were asked for, whatever the answer's length.
            if (reply.Len() >= kMinDataLen) reply.CopyData(0, byte_count, data);
        },
        ErrorCodeOf(error_code));
}

int velmora::commands::WriteData_6B(unsigned char* address, unsigned char* uid,
                                    unsigned char start_address, unsigned char* data,
                                    unsigned char data_length, unsigned char* written_length,
                                    int* error_code, const ExchangeContext& context) {
    if (AnyNull(address, uid, written_length, error_code)) return kParameterError;
    // More than 242 data bytes would not fit a frame: the request refuses them.
    Request request;
    AddressedToUid(request, start_address, uid).Bytes(data, data_length);
    return Transact(
        kWriteData, address, context, request, [&](const Reply&) { *written_length = data_length; },
        ErrorCodeOf(error_code));
}

int velmora::commands::Lock_6B(unsigned char* address, unsigned char* uid,
                               unsigned char lock_address, int* error_code,
                               const ExchangeContext& context) {
    if (AnyNull(address, uid, error_code)) return kParameterError;
    Request request;
    AddressedToUid(request, lock_address, uid);
    return Transact(kLock, address, context, request, ErrorCodeOf(error_code));
}

int velmora::commands::CheckLock_6B(unsigned char* address, unsigned char* uid,
                                    unsigned char lock_address, unsigned char* lock_state,
                                    int* error_code, const ExchangeContext& context) {
    if (AnyNull(address, uid, lock_state, error_code)) return kParameterError;
    Request request;
    AddressedToUid(request, lock_address, uid);
    return Transact(
        kCheckLock, address, context, request,
        [&](const Reply& reply) { *lock_state = reply.Data(0); }, ErrorCodeOf(error_code));
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int ReadData_6B(unsigned char* address, unsigned char* uid, unsigned char start_address,
                unsigned char byte_count, unsigned char* data, int* error_code, int handle) {
    return OnTableLink<velmora::commands::ReadData_6B>(handle, address, uid, start_address,
                                                       byte_count, data, error_code);
}

int WriteData_6B(unsigned char* address, unsigned char* uid, unsigned char start_address,
                 unsigned char* data, unsigned char data_length, unsigned char* written_length,
                 int* error_code, int handle) {
    return OnTableLink<velmora::commands::WriteData_6B>(handle, address, uid, start_address, data,
                                                        data_length, written_length, error_code);
}

int Lock_6B(unsigned char* address, unsigned char* uid, unsigned char lock_address, int* error_code,
            int handle) {
    return OnTableLink<velmora::commands::Lock_6B>(handle, address, uid, lock_address, error_code);
}

int CheckLock_6B(unsigned char* address, unsigned char* uid, unsigned char lock_address,
                 unsigned char* lock_state, int* error_code, int handle) {
    return OnTableLink<velmora::commands::CheckLock_6B>(handle, address, uid, lock_address,
                                                        lock_state, error_code);
}
