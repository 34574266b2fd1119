#include "link/usb_link.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "link/link_table.h"
#include "link/platform.h"
#include "link/result_codes.h"
#include "link/transport.h"
#include "link/usb_driver.h"

namespace velmora::link {
namespace {

constexpr int kInterfaceIndexes = 20;  // interface indexes 0 to 19 are looked at

// Interface index (in the driver's enumeration) of the device each taken slot holds, so
// that the next open passes over devices already in use.
int g_slotInterface[kUsbSlots];

int SlotOf(int handle) {
    return handle - (kFirstUsb - 1);
}

bool SlotTaken(int slot) {
    return slot >= 1 && slot < kUsbSlots && Links().usbSlotTaken[slot] != 0;
}

// Readers of the reader API open and close without the C interface's lock: the claims have
// a lock of their own.
std::mutex g_claimsMutex;
std::array<bool, 256> g_claimed{};

int LowestFreeSlot() {
    for (int slot = 1; slot < kUsbSlots; ++slot) {
        if (!SlotTaken(slot)) return slot;
    }
    return 0;
}

bool UsbReceivable(const LinkTarget& link) {
    return DeviceOf(link.handle) != os::kInvalidHandle;
}

// Frames sent on USB are not logged; the result is the driver's: 0, -1, -2 or -3.
int UsbSend(const LinkTarget& link, const std::uint8_t* bytes, std::uint32_t count) {
    const int handle = link.handle;
    return SendUsbFrame(DeviceOf(handle), bytes, count);
}

long UsbReadChunk(const LinkTarget& link, std::uint8_t* bytes, std::size_t max,
                  std::uint32_t max_wait_ms) {
    const int handle = link.handle;
    return ReadUsbChunk(DeviceOf(handle), bytes, max, max_wait_ms);
}

}  // namespace

const Transport kUsbTransport{.receivable = UsbReceivable,
                              .send = UsbSend,
                              .readChunk = UsbReadChunk,
                              .logsSends = false,
                              .chunkBytes = kUsbChunkBytes};

int SendUsbFrame(os::NativeHandle device, const std::uint8_t* bytes, std::uint32_t count) noexcept {
    const VelmoraUsbDriver* driver = UsbDriver();
    if (device == os::kInvalidHandle || driver == nullptr) return kCommError;
    unsigned int transferred = 0;
    return driver->control(driver->context, device, kUsbSendFrame, bytes, count, nullptr, 0,
                           &transferred, kUsbSendWaitMs);
}

// Asks the driver how many received bytes are waiting, then takes exactly those. Each
// request waits at most 500 ms, and both together no longer than the receive allows. The
// bytes taken, or the driver's negative result.
long ReadUsbChunk(os::NativeHandle device, std::uint8_t* bytes, std::size_t max,
                  std::uint32_t max_wait_ms) noexcept {
    const VelmoraUsbDriver* driver = UsbDriver();
    if (device == os::kInvalidHandle || driver == nullptr) return -1;
    os::Platform& platform = os::Current();
    const std::uint32_t start = platform.TickMs();

    std::uint8_t count_bytes[4] = {};
    unsigned int transferred = 0;
    int result =
        driver->control(driver->context, device, kUsbReceivedCount, nullptr, 0, count_bytes,
                        sizeof count_bytes, &transferred, std::min(max_wait_ms, kUsbRequestWaitMs));
    if (result != 0) return result < 0 ? result : -1;
    std::uint32_t waiting = 0;
    std::memcpy(&waiting, count_bytes, sizeof waiting);

    const std::uint32_t spent = platform.TickMs() - start;
    const std::uint32_t left = spent < max_wait_ms ? max_wait_ms - spent : 0;
    const auto asked = static_cast<unsigned int>(
        std::min({static_cast<std::size_t>(waiting), kUsbChunkBytes, max}));
    transferred = 0;
    result = driver->control(driver->context, device, kUsbTakeReceived, nullptr, 0, bytes, asked,
                             &transferred, std::min(left, kUsbRequestWaitMs));
    if (result != 0) return result < 0 ? result : -1;
    return static_cast<long>(std::min(transferred, asked));
}

int OpenUsbDevice(int* slot) noexcept {
    const VelmoraUsbDriver* driver = UsbDriver();
    if (driver == nullptr) return kCommError;
    const int free = LowestFreeSlot();
    if (free == 0) return kCommError;
    if (driver->begin_enumeration(driver->context) != 0) return kCommError;
    int result = kCommError;
    for (int index = 0; index < kInterfaceIndexes; ++index) {
        if (!ClaimUsbInterface(index)) continue;
        os::NativeHandle device = os::kInvalidHandle;
        if (OpenUsbInterface(*driver, index, &device) != kOk) {
            ReleaseUsbInterface(index);
            continue;
        }
        LinkTable& links = Links();
        links.device[free + kFirstUsb - 1] = device;
        links.usbSlotTaken[free] = 1;
        g_slotInterface[free] = index;
        *slot = free;
        result = kOk;
        break;
    }
    driver->end_enumeration(driver->context);
    return result;
}

int OpenUsbInterface(const VelmoraUsbDriver& driver, int index, os::NativeHandle* device) noexcept {
    std::intptr_t opened = os::kInvalidHandle;
    if (driver.open_device(driver.context, index, &opened) != 0) return kCommError;
    // Sent once to every device as it is opened; its result is not examined.
    const std::uint8_t zero[4] = {};
    unsigned int transferred = 0;
    (void)driver.control(driver.context, opened, kUsbStart, zero, sizeof zero, nullptr, 0,
                         &transferred, kUsbRequestWaitMs);
    *device = opened;
    return kOk;
}

int CloseUsbDevice(int handle) noexcept {
    if (handle < kFirstUsb || handle > kLastUsb) return kInvalidHandle;
    const int slot = SlotOf(handle);
    if (!SlotTaken(slot)) return kCommError;
    LinkTable& links = Links();
    const VelmoraUsbDriver* driver = UsbDriver();
    if (driver != nullptr && links.device[handle] != os::kInvalidHandle) {
        (void)driver->close_device(driver->context, links.device[handle]);
    }
    links.device[handle] = os::kInvalidHandle;
    links.usbSlotTaken[slot] = 0;
    ReleaseUsbInterface(g_slotInterface[slot]);
    return kOk;
}

bool ClaimUsbInterface(int index) noexcept {
    if (index < 0 || index >= static_cast<int>(g_claimed.size())) return false;
    const std::lock_guard<std::mutex> lock(g_claimsMutex);
    if (g_claimed[static_cast<std::size_t>(index)]) return false;
    g_claimed[static_cast<std::size_t>(index)] = true;
    return true;
}

void ReleaseUsbInterface(int index) noexcept {
    if (index < 0 || index >= static_cast<int>(g_claimed.size())) return;
    const std::lock_guard<std::mutex> lock(g_claimsMutex);
    g_claimed[static_cast<std::size_t>(index)] = false;
}

bool AnyUsbInterfaceClaimed() noexcept {
    const std::lock_guard<std::mutex> lock(g_claimsMutex);
    return std::find(g_claimed.begin(), g_claimed.end(), true) != g_claimed.end();
}

}  // namespace velmora::link
