// The USB driver seam: the driver through which the USB transport finds reader devices and
// exchanges frames with them (the VelmoraUsbDriver of the public header). A host, or the
// simulated reader, installs one with SetUsbDriver; otherwise the OS's default serves.
#pragma once

#include <cstddef>
#include <cstdint>

#include <velmora.h>

namespace velmora::link {

// The four control requests of the reader's USB driver.
inline constexpr unsigned int kUsbSendFrame = 0x220000;
inline constexpr unsigned int kUsbTakeReceived = 0x220004;
inline constexpr unsigned int kUsbReceivedCount = 0x220008;
inline constexpr unsigned int kUsbStart = 0x220014;

inline constexpr std::uint32_t kUsbSendWaitMs = 50;
inline constexpr std::uint32_t kUsbRequestWaitMs = 500;  // each request of a chunk read
inline constexpr std::size_t kUsbChunkBytes = 20000;

// The OS's own driver, or null where there is none: on POSIX no device of the reader's
// class exists without a driver that a host installs; on Windows it is the driver reached
// through SetupAPI and DeviceIoControl.
const VelmoraUsbDriver* DefaultUsbDriver() noexcept;

// The driver in use: the installed one, else the default. Null when there is none.
const VelmoraUsbDriver* UsbDriver() noexcept;

// Whether `driver` has every one of its functions.
bool CompleteUsbDriver(const VelmoraUsbDriver& driver) noexcept;

// Installs `driver` (copied), or with null goes back to the default. The caller makes sure
// that no device opened through the previous driver is open (SetUsbDriver).
void InstallUsbDriver(const VelmoraUsbDriver* driver) noexcept;

}  // namespace velmora::link
