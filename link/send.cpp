#include "link/send.h"

#include <velmora.h>

#include "link/api_lock.h"
#include "link/frame_log.h"
#include "link/result_codes.h"
#include "link/transport.h"

namespace velmora::link {

int SendFrame(const std::uint8_t* bytes, std::uint32_t count, int handle) noexcept {
    const Transport* transport = TransportFor(KindOf(handle));
    if (transport == nullptr) return kInvalidHandle;
    if (bytes == nullptr && count != 0) return kParameterError;
    const int result = transport->send(bytes, count, handle);
    if (result == kOk) {
        if (transport->logsSends) {
            WriteFrameLog(FrameDirection::Sent, bytes, static_cast<int>(count), handle);
        } else {
            TraceFrame(FrameDirection::Sent, bytes, static_cast<int>(count), handle);
        }
    }
    return result;
}

}  // namespace velmora::link

int SendDataToPort(unsigned char* data, unsigned int count, int handle) {
    const velmora::link::ApiLock lock;
    return velmora::link::SendFrame(data, count, handle);
}
