// The link table: what is open on each port handle, indexed by the handle itself.
//   1 ..   255  serial COM ports        device[]   (plus their time-outs)
// 256 ..  1023  USB devices (255 + slot) device[], usbSlotTaken[]
// 1024 .. 65535 TCP connections         socket[]
// openFlag[] guards serial and TCP handles against a second open; logFlag[] switches the
// frame log per handle.
#pragma once

#include <cstdint>

#include "codecs/link/link_kind.h"
#include "link/platform.h"

namespace velmora::link {

inline constexpr int kFirstSerial = 1;
inline constexpr int kLastSerial = 255;
inline constexpr int kFirstUsb = 256;
inline constexpr int kLastUsb = 1023;
inline constexpr int kFirstTcp = 1024;
inline constexpr int kLastTcp = 65535;
inline constexpr int kUsbSlots = 300;  // slots 1 to 299

// Transport of a handle; ranges are tested in the order serial, TCP, USB.
constexpr LinkKind KindOf(int handle) noexcept {
    if (handle >= kFirstSerial && handle <= kLastSerial) return LinkKind::Serial;
    if (handle >= kFirstTcp && handle <= kLastTcp) return LinkKind::Tcp;
    if (handle >= kFirstUsb && handle <= kLastUsb) return LinkKind::Usb;
    return LinkKind::None;
}

struct LinkTable {
    os::NativeHandle device[kLastUsb + 1];
    os::NativeHandle socket[kLastTcp + 1];
    std::int32_t openFlag[kLastTcp + 1];
    std::int32_t logFlag[kLastTcp + 1];
    std::int32_t usbSlotTaken[kUsbSlots];
    os::SerialTimeouts serialTimeouts[kLastSerial + 1];
};

// The process-wide table; device and socket entries start empty (-1), flags at 0.
LinkTable& Links() noexcept;

// Handle of the device open on a serial or USB handle, or kInvalidHandle.
inline os::NativeHandle DeviceOf(int handle) noexcept {
    return handle >= 0 && handle <= kLastUsb ? Links().device[handle] : os::kInvalidHandle;
}

}  // namespace velmora::link
