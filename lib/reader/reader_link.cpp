/*
 * Picks the transport opener that matches a parsed URI's scheme, and supplies the refusal that
 * links without a baud rate of their own inherit.
 */
#include "reader/reader_link.h"

namespace velmora::reader {

int ReaderLink::SetBaud(std::uint32_t) noexcept {
    return VELMORA_ERROR_UNSUPPORTED;
}

std::unique_ptr<ReaderLink> OpenLink(const ReaderUri& uri, velmora_error_detail* detail) {
    switch (uri.scheme) {
        case Scheme::Serial:
            return OpenSerialLink(uri, detail);
        case Scheme::Tcp:
            return OpenTcpLink(uri, detail);
        case Scheme::Usb:
            return OpenUsbLink(uri, detail);
        case Scheme::Sim:
            return OpenSimLink(uri, detail);
    }
    // Reached only by a scheme value that matches none of the cases.
    return nullptr;
}

}  // namespace velmora::reader
