#include "link/serial_link.h"

#include <cstring>
#include <iterator>

#include "link/link_table.h"
#include "link/result_codes.h"
#include "link/transport.h"

namespace velmora::link {
namespace {

constexpr std::size_t kMaxDevicePath = 259;
char g_devicePaths[kLastSerial + 1][kMaxDevicePath + 1];  // empty: the default device

bool IsSerialPort(int port) {
    return port >= kFirstSerial && port <= kLastSerial;
}

void DevicePathOf(int port, char* path, std::size_t size) {
    if (g_devicePaths[port][0] != '\0') {
        std::memcpy(path, g_devicePaths[port], std::strlen(g_devicePaths[port]) + 1);
    } else {
        os::Current().DefaultSerialDevice(port, path, size);
    }
}

bool SerialReceivable(const LinkTarget& link) {
    return DeviceOf(link.handle) != os::kInvalidHandle;
}

int SerialSend(const LinkTarget& link, const std::uint8_t* bytes, std::uint32_t count) {
    const int handle = link.handle;
    return SendSerialFrame(DeviceOf(handle), Links().serialTimeouts[handle], bytes, count);
}

long SerialReadChunk(const LinkTarget& link, std::uint8_t* bytes, std::size_t max,
                     std::uint32_t max_wait_ms) {
    const int handle = link.handle;
    return ReadSerialChunk(DeviceOf(handle), Links().serialTimeouts[handle], bytes, max,
                           max_wait_ms);
}

}  // namespace

int SendSerialFrame(os::NativeHandle device, const os::SerialTimeouts& timeouts,
                    const std::uint8_t* bytes, std::uint32_t count) noexcept {
    if (device == os::kInvalidHandle) return kInvalidHandle;
    os::Platform& platform = os::Current();
    // Bytes still queued from an earlier exchange are dropped before the request goes out.
    platform.SerialPurge(device, os::Purge::AbortAndClear);
    const std::size_t written = platform.SerialWrite(device, bytes, count, timeouts);
    return written == count ? kOk : kCommError;
}

long ReadSerialChunk(os::NativeHandle device, const os::SerialTimeouts& timeouts,
                     std::uint8_t* bytes, std::size_t max, std::uint32_t max_wait_ms) noexcept {
    const std::uint32_t idle_bound = timeouts.IdleReadBoundMs(max);
    return os::Current().SerialRead(device, bytes, max,
                                    max_wait_ms < idle_bound ? max_wait_ms : idle_bound);
}

const Transport kSerialTransport{.receivable = SerialReceivable,
                                 .send = SerialSend,
                                 .readChunk = SerialReadChunk,
                                 .logsSends = true};

std::uint32_t OpenBaudRate(std::uint8_t baud_index) noexcept {
    static constexpr std::uint32_t kRates[] = {9600, 19200, 38400, 57600, 57600, 57600, 115200};
    return baud_index < std::size(kRates) ? kRates[baud_index] : 0;
}

bool CloseSerialPort(int port) noexcept {
    LinkTable& links = Links();
    if (!os::Current().SerialClose(links.device[port])) return false;
    links.device[port] = os::kInvalidHandle;
    links.openFlag[port] = 0;
    return true;
}

int ConfigureSerialPort(int port, std::uint32_t baud, const os::SerialTimeouts& timeouts,
                        os::Purge purge) noexcept {
    LinkTable& links = Links();
    os::Platform& platform = os::Current();
    const os::NativeHandle device = links.device[port];
    if (!platform.SerialSetLine(device, baud) || !platform.SerialSetTimeouts(device, timeouts)) {
        // The port is closed here, so it is no longer open for OpenComPort either; a flag
        // left set would refuse every later open with 0x35.
        platform.SerialClose(device);
        links.device[port] = os::kInvalidHandle;
        links.openFlag[port] = 0;
        return kCommError;
    }
    links.serialTimeouts[port] = timeouts;
    platform.SerialSetupQueues(device);
    platform.SerialPurge(device, purge);
    return kOk;
}

int OpenSerialPort(int port, std::uint8_t baud_index) noexcept {
    if (!IsSerialPort(port)) return kInvalidHandle;
    LinkTable& links = Links();
    // A device already open on this number stays as it is: replacing its slot would lose it.
    if (links.device[port] != os::kInvalidHandle) return kInvalidHandle;
    char path[kMaxDevicePath + 1];
    DevicePathOf(port, path, sizeof path);
    const os::NativeHandle device = os::Current().SerialOpen(path);
    if (device == os::kInvalidHandle) return kInvalidHandle;
    links.device[port] = device;
    return ConfigureSerialPort(port, OpenBaudRate(baud_index), kOpenTimeouts,
                               os::Purge::AbortAndClear);
}

bool BindSerialDevice(int port, const char* device_path) noexcept {
    if (!IsSerialPort(port)) return false;
    char* stored = g_devicePaths[port];
    if (device_path == nullptr || device_path[0] == '\0') {
        stored[0] = '\0';
        return true;
    }
    const std::size_t length = std::strlen(device_path);
    if (length > kMaxDevicePath) return false;
    std::memcpy(stored, device_path, length + 1);
    return true;
}

}  // namespace velmora::link
