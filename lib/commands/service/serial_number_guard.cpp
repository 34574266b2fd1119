#include "service/serial_number_guard.h"

#include <velmora.h>

#include "link/api_lock.h"

namespace velmora::service {

SerialNumberGuard& CurrentSerialNumberGuard() noexcept {
    static SerialNumberGuard guard = kDefaultSerialNumberGuard;
    return guard;
}

}  // namespace velmora::service

int SetSerialNumberGuard(unsigned char first, unsigned char second) {
    const velmora::link::ApiLock lock;
    velmora::service::CurrentSerialNumberGuard() = {first, second};
    return 0;
}
