#include "link/send.h"

#include "link/exchange_state.h"
#include "link/frame_log.h"
#include "link/result_codes.h"
#include "link/transport.h"

namespace velmora::link {

int SendFrame(const ExchangeContext& context, const std::uint8_t* bytes,
              std::uint32_t count) noexcept {
    const LinkTarget& link = context.link;
    const Transport* transport = link.transport;
    if (transport == nullptr) return kInvalidHandle;
    if (bytes == nullptr && count != 0) return kParameterError;
    // Whatever the previous exchange left behind is dropped: the answer gathers from zero.
    if (transport->sendClearsRxBuffer) StartFreshTcpReceive(*context.exchange);
    const int result = transport->send(link, bytes, count);
    if (result == kOk) {
        if (transport->logsSends) {
            WriteFrameLog(context, FrameDirection::Sent, bytes, static_cast<int>(count));
        } else {
            TraceFrame(context, FrameDirection::Sent, bytes, static_cast<int>(count));
        }
    }
    return result;
}

}  // namespace velmora::link
