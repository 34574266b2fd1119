// Work mode and the settings around it. Every value goes to the reader unchanged; only
// SetTIDParameter writes the answer's Adr back, and only on Status 0.
#include <velmora.h>

#include "config/commands.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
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

int velmora::commands::SetWorkMode(unsigned char* address, unsigned char work_mode,
                                   const ExchangeContext& context) {
    return Transact(kSetWorkMode, address, context, Request{}.Byte(work_mode));
}

int velmora::commands::SetEASSensitivity(unsigned char* address, unsigned char sensitivity,
                                         const ExchangeContext& context) {
    return Transact(kSetEasSensitivity, address, context, Request{}.Byte(sensitivity));
}

int velmora::commands::SetTriggerTime(unsigned char* address, unsigned char trigger_time,
                                      const ExchangeContext& context) {
    return Transact(kSetTriggerTime, address, context, Request{}.Byte(trigger_time));
}

int velmora::commands::SetMask(unsigned char* address, unsigned char mask_bank,
                               unsigned char* mask_address, unsigned char mask_bits,
                               unsigned char* mask, const ExchangeContext& context) {
    if (AnyNull(address, mask_address)) return kParameterError;
    // The mask pointer is read only when the bit count asks for mask bytes; the request
    // refuses a null one then.
    return Transact(kSetMask, address, context,
                    Request{}.Mask(mask_bank, mask_address, mask_bits, mask));
}

int velmora::commands::SetResponsePamametersofAuto_runningMode(unsigned char* address,
                                                               unsigned char value1,
                                                               unsigned char value2,
                                                               const ExchangeContext& context) {
    return Transact(kSetAutoRunResponse, address, context, Request{}.Byte(value1).Byte(value2));
}

int velmora::commands::SetInventoryInterval(unsigned char* address, unsigned char interval,
                                            const ExchangeContext& context) {
    return Transact(kSetInventoryInterval, address, context, Request{}.Byte(interval));
}

int velmora::commands::SelectTagType(unsigned char* address, unsigned char tag_type,
                                     const ExchangeContext& context) {
    return Transact(kSelectTagType, address, context, Request{}.Byte(tag_type));
}

int velmora::commands::SetTIDParameter(unsigned char* address, unsigned char value1,
                                       unsigned char value2, const ExchangeContext& context) {
    return Transact(kSetTidParameter, address, context, Request{}.Byte(value1).Byte(value2));
}

int velmora::commands::SetNotificationPulseOutput(unsigned char* address,
                                                  unsigned char pulse_output,
                                                  const ExchangeContext& context) {
    return Transact(kSetNotificationPulse, address, context, Request{}.Byte(pulse_output));
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int SetWorkMode(unsigned char* address, unsigned char work_mode, int handle) {
    return OnTableLink<velmora::commands::SetWorkMode>(handle, address, work_mode);
}

int SetEASSensitivity(unsigned char* address, unsigned char sensitivity, int handle) {
    return OnTableLink<velmora::commands::SetEASSensitivity>(handle, address, sensitivity);
}

int SetTriggerTime(unsigned char* address, unsigned char trigger_time, int handle) {
    return OnTableLink<velmora::commands::SetTriggerTime>(handle, address, trigger_time);
}

int SetMask(unsigned char* address, unsigned char mask_bank, unsigned char* mask_address,
            unsigned char mask_bits, unsigned char* mask, int handle) {
    return OnTableLink<velmora::commands::SetMask>(handle, address, mask_bank, mask_address,
                                                   mask_bits, mask);
}

int SetResponsePamametersofAuto_runningMode(unsigned char* address, unsigned char value1,
                                            unsigned char value2, int handle) {
    return OnTableLink<velmora::commands::SetResponsePamametersofAuto_runningMode>(handle, address,
                                                                                   value1, value2);
}

int SetInventoryInterval(unsigned char* address, unsigned char interval, int handle) {
    return OnTableLink<velmora::commands::SetInventoryInterval>(handle, address, interval);
}

int SelectTagType(unsigned char* address, unsigned char tag_type, int handle) {
    return OnTableLink<velmora::commands::SelectTagType>(handle, address, tag_type);
}

int SetTIDParameter(unsigned char* address, unsigned char value1, unsigned char value2,
                    int handle) {
    return OnTableLink<velmora::commands::SetTIDParameter>(handle, address, value1, value2);
}

int SetNotificationPulseOutput(unsigned char* address, unsigned char pulse_output, int handle) {
    return OnTableLink<velmora::commands::SetNotificationPulseOutput>(handle, address,
                                                                      pulse_output);
}
