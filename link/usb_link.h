// The USB transport: reader devices reached through the USB driver seam, each held in a
// USB slot n (1 to 299) whose handle is 255 + n.
#pragma once

namespace velmora::link {

// Opens a present reader device that no open link holds and gives it the lowest free slot.
// 0 with `*slot` set, or 0x30 when there is no driver, no such device or no free slot.
int OpenUsbDevice(int* slot) noexcept;

// Closes the device on `handle` and frees its slot: 0; 0x37 for a handle outside 256 to
// 1023; 0x30 when its slot is not taken.
int CloseUsbDevice(int handle) noexcept;

}  // namespace velmora::link
