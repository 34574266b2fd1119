/*
 * Picks the transport for a link kind: serial has one here, the other kinds give null.
 */
#include "link/transport.h"

namespace velmora::link {

const Transport* TransportFor(LinkKind kind) noexcept {
    switch (kind) {
        case LinkKind::Serial:
            return &kSerialTransport;
        case LinkKind::Tcp:
        case LinkKind::Usb:
        case LinkKind::None:
            break;
    }
    return nullptr;
}

}  // namespace velmora::link
