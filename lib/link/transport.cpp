#include "link/transport.h"

namespace velmora::link {

const Transport* TransportFor(LinkKind kind) noexcept {
    switch (kind) {
        case LinkKind::Serial:
            return &kSerialTransport;
        case LinkKind::Tcp:
            return &kTcpTransport;
        case LinkKind::Usb:
            return &kUsbTransport;
        case LinkKind::None:
        case LinkKind::Sim:  // a reader of the reader API brings its own transport
            break;
    }
    return nullptr;
}

LinkTarget Resolve(int handle) noexcept {
    const LinkKind kind = KindOf(handle);
    return {handle, kind, TransportFor(kind)};
}

}  // namespace velmora::link
