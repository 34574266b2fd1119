// Work mode and the settings around it. Every value goes to the reader unchanged; only
// SetTIDParameter writes the answer's Adr back, and only on Status 0.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/transaction.h"

using namespace velmora::link;

namespace {

constexpr Command kSetWorkMode{.code = 0x35, .addressBack = AddressBack::Never};
constexpr Command kSetEasSensitivity{.code = 0x37, .addressBack = AddressBack::Never};
constexpr Command kSetMask{.code = 0x3B, .addressBack = AddressBack::Never};
constexpr Command kSetAutoRunResponse{.code = 0x3C, .addressBack = AddressBack::Never};
constexpr Command kSetInventoryInterval{.code = 0x3D, .addressBack = AddressBack::Never};
constexpr Command kSelectTagType{.code = 0x3E, .addressBack = AddressBack::Never};
constexpr Command kSetNotificationPulse{.code = 0x48, .addressBack = AddressBack::Never};
constexpr Command kSetTriggerTime{.code = 0x49, .addressBack = AddressBack::Never};
constexpr Command kSetTidParameter{.code = 0x4A, .addressBack = AddressBack::OnSuccess};

}  // namespace

int SetWorkMode(unsigned char* address, unsigned char workMode, int handle) {
    const ApiLock lock;
    return Transact(kSetWorkMode, address, handle, Request{}.Byte(workMode));
}

int SetEASSensitivity(unsigned char* address, unsigned char sensitivity, int handle) {
    const ApiLock lock;
    return Transact(kSetEasSensitivity, address, handle, Request{}.Byte(sensitivity));
}

int SetTriggerTime(unsigned char* address, unsigned char triggerTime, int handle) {
    const ApiLock lock;
    return Transact(kSetTriggerTime, address, handle, Request{}.Byte(triggerTime));
}

int SetMask(unsigned char* address, unsigned char maskBank, unsigned char* maskAddress,
            unsigned char maskBits, unsigned char* mask, int handle) {
    const ApiLock lock;
    if (AnyNull(address, maskAddress)) return kParameterError;
    // The mask pointer is read only when the bit count asks for mask bytes; the request
    // refuses a null one then.
    return Transact(kSetMask, address, handle,
                    Request{}.Mask(maskBank, maskAddress, maskBits, mask));
}

int SetResponsePamametersofAuto_runningMode(unsigned char* address, unsigned char value1,
                                            unsigned char value2, int handle) {
    const ApiLock lock;
    return Transact(kSetAutoRunResponse, address, handle, Request{}.Byte(value1).Byte(value2));
}

int SetInventoryInterval(unsigned char* address, unsigned char interval, int handle) {
    const ApiLock lock;
    return Transact(kSetInventoryInterval, address, handle, Request{}.Byte(interval));
}

int SelectTagType(unsigned char* address, unsigned char tagType, int handle) {
    const ApiLock lock;
    return Transact(kSelectTagType, address, handle, Request{}.Byte(tagType));
}

int SetTIDParameter(unsigned char* address, unsigned char value1, unsigned char value2,
                    int handle) {
    const ApiLock lock;
    return Transact(kSetTidParameter, address, handle, Request{}.Byte(value1).Byte(value2));
}

int SetNotificationPulseOutput(unsigned char* address, unsigned char pulseOutput, int handle) {
    const ApiLock lock;
    return Transact(kSetNotificationPulse, address, handle, Request{}.Byte(pulseOutput));
}
