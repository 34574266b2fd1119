// The kinds of link a reader is reached over, named once for the library (its link table and
// its readers), the reader API's messages and the tool's advice.
#pragma once

#include <cstdint>

namespace velmora {

enum class LinkKind : std::uint8_t {
    None,    // no link (a handle outside every range)
    Serial,  // a serial port
    Tcp,     // a TCP connection
    Usb,     // a USB device
    Sim,     // the simulated reader in this process
};

// "serial", "TCP", "USB", "simulated"; "" for None.
constexpr const char* LinkKindName(LinkKind kind) noexcept {
    switch (kind) {
        case LinkKind::Serial:
            return "serial";
        case LinkKind::Tcp:
            return "TCP";
        case LinkKind::Usb:
            return "USB";
        case LinkKind::Sim:
            return "simulated";
        case LinkKind::None:
            break;
    }
    return "";
}

}  // namespace velmora
