#include "link/send.h"

#include "link/exchange_state.h"
#include "link/frame_log.h"
#include "link/result_codes.h"
#include "link/transport.h"

namespace velmora::link {

int SendFrame(const LinkTarget& link, const std::uint8_t* bytes, std::uint32_t count) noexcept {
    const Transport* transport = link.transport;
    const int handle = link.handle;
    if (transport == nullptr) return kInvalidHandle;
    if (bytes == nullptr && count != 0) return kParameterError;
    // Whatever the previous exchange left behind is dropped: the answer gathers from zero.
    if (transport->sendClearsRxBuffer) StartFreshTcpReceive();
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
