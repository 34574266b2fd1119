// The USB transport: reader devices reached through the USB driver seam, each held in a
// USB slot n (1 to 299) whose handle is 255 + n.
#pragma once

#include <cstddef>
#include <cstdint>

#include <velmora.h>

#include "link/platform.h"

namespace velmora::link {

// Opens a present reader device that no open link holds and gives it the lowest free slot.
// 0 with `*slot` set, or 0x30 when there is no driver, no such device or no free slot.
int OpenUsbDevice(int* slot) noexcept;

// Closes the device on `handle` and frees its slot: 0; 0x37 for a handle outside 256 to
// 1023; 0x30 when its slot is not taken.
int CloseUsbDevice(int handle) noexcept;

// Which interface indexes (0-255) an open link holds, the C interface's slots and the reader
// API's usb: readers alike, so that neither opens a device the other is using. Claim is false
// when the index is held already; a claim is released when its link closes.
bool ClaimUsbInterface(int index) noexcept;
void ReleaseUsbInterface(int index) noexcept;
bool AnyUsbInterfaceClaimed() noexcept;

// Opens the device at interface index `index` of the driver's enumeration (within an
// enumeration the caller began) and sends it the start request. 0 or 0x30.
int OpenUsbInterface(const VelmoraUsbDriver& driver, int index, os::NativeHandle* device) noexcept;

// The transport's send (the driver's result: 0, -1, -2 or -3) and chunk read (the bytes
// taken, or the driver's negative result) on an open device.
int SendUsbFrame(os::NativeHandle device, const std::uint8_t* bytes, std::uint32_t count) noexcept;
long ReadUsbChunk(os::NativeHandle device, std::uint8_t* bytes, std::size_t max,
                  std::uint32_t max_wait_ms) noexcept;

}  // namespace velmora::link
