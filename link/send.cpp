/*
 * Sends one frame through the transport that the link target carries. Bad arguments are refused
 * before any shared state is touched, then old receive data is dropped if the transport asks for
 * that, and the frame is logged or traced after it went out.
 */
#include "link/send.h"

#include <cstring>

#include "link/exchange_state.h"
#include "link/frame_log.h"
#include "link/result_codes.h"
#include "link/transport.h"

namespace velmora::link {

int SendFrame(const LinkTarget& link, const std::uint8_t* bytes, std::uint32_t count) noexcept {
    const Transport* transport = link.transport;
    const int handle = link.handle;
    if (transport == nullptr) return kInvalidHandle;
    // A null pointer is accepted with a count of 0, since there is nothing to read.
    if (bytes == nullptr && count != 0) return kParameterError;
    if (transport->sendClearsRxBuffer) {
        // Whatever the previous exchange left behind is dropped: the answer gathers from zero.
        ExchangeState& exchange = Exchange();
        exchange.rxLength = 0;
        std::memset(exchange.rx, 0, sizeof exchange.rx);
    }
    const int result = transport->send(bytes, count, handle);
    // A failed send leaves no log line, and its code goes back to the caller unchanged.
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
