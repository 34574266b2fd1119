// The default USB driver on Windows: readers attached by USB are found through SetupAPI by
// the device interface class of their driver, opened for overlapped I/O, and reached with
// DeviceIoControl. Every request is overlapped, with a manual-reset event of its own; a
// request that does not finish within its wait is cancelled, and its cancellation awaited,
// before the call returns, so it can never complete into a later request.
#include <windows.h>

#include <initguid.h>
#include <setupapi.h>

#include <cstdint>
#include <cstdlib>

#include "link/usb_driver.h"

namespace velmora::link {
namespace {

// {48C602D4-C77E-45B9-8133-20C9683BD1A6}
DEFINE_GUID(kReaderInterfaceClass, 0x48C602D4, 0xC77E, 0x45B9, 0x81, 0x33, 0x20, 0xC9, 0x68, 0x3B,
            0xD1, 0xA6);

constexpr unsigned int kSendFrameCode = 0x220000;

// The size fields the SetupAPI calls are given (64-bit Windows).
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8);

HDEVINFO g_devices = INVALID_HANDLE_VALUE;  // the enumeration under way

HANDLE Handle(std::intptr_t device) {
    return reinterpret_cast<HANDLE>(device);
}

int BeginEnumeration(void*) {
    // DIGCF_PRESENT | DIGCF_DEVICEINTERFACE: present devices exposing the interface class.
    g_devices = SetupDiGetClassDevsW(&kReaderInterfaceClass, nullptr, nullptr,
                                     DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    return g_devices == INVALID_HANDLE_VALUE ? 1 : 0;
}

void EndEnumeration(void*) {
    if (g_devices != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(g_devices);
    g_devices = INVALID_HANDLE_VALUE;
}

int OpenDevice(void*, int index, std::intptr_t* device) {
    if (g_devices == INVALID_HANDLE_VALUE) return 1;
    SP_DEVICE_INTERFACE_DATA entry{};
    entry.cbSize = sizeof entry;
    if (!SetupDiEnumDeviceInterfaces(g_devices, nullptr, &kReaderInterfaceClass,
                                     static_cast<DWORD>(index), &entry))
        return 1;
    // First the size of the detail block, then the block itself, zeroed, one byte larger.
    DWORD required = 0;
    (void)SetupDiGetDeviceInterfaceDetailW(g_devices, &entry, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return 2;
    auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(std::calloc(1, required + 1));
    if (detail == nullptr) return 2;
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (SetupDiGetDeviceInterfaceDetailW(g_devices, &entry, detail, required, nullptr, nullptr)) {
        opened = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    }
    std::free(detail);
    if (opened == INVALID_HANDLE_VALUE) return 2;
    *device = reinterpret_cast<std::intptr_t>(opened);
    return 0;
}

int CloseDevice(void*, std::intptr_t device) {
    return CloseHandle(Handle(device)) ? 0 : 1;
}

// Cancels a request still under way and waits until the driver has let go of its
// overlapped block and buffers.
void CancelAndSettle(HANDLE device, OVERLAPPED* request) {
    CancelIoEx(device, request);
    DWORD ignored = 0;
    (void)GetOverlappedResult(device, request, &ignored, TRUE);
}

int Control(void*, std::intptr_t device, unsigned int code, const void* input,
            unsigned int inputLength, void* output, unsigned int outputLength,
            unsigned int* transferred, unsigned int waitMs) {
    const HANDLE file = Handle(device);
    if (transferred != nullptr) *transferred = 0;
    // A frame goes out after whatever the device still buffers for writing.
    if (code == kSendFrameCode) (void)FlushFileBuffers(file);
    OVERLAPPED request{};
    request.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (request.hEvent == nullptr) return -2;
    int result = 0;
    DWORD moved = 0;
    if (DeviceIoControl(file, code, const_cast<void*>(input), inputLength, output, outputLength,
                        nullptr, &request)) {
        (void)GetOverlappedResult(file, &request, &moved, FALSE);
    } else if (GetLastError() != ERROR_IO_PENDING) {
        result = -3;
    } else {
        switch (WaitForSingleObject(request.hEvent, waitMs)) {
            case WAIT_OBJECT_0:
                (void)GetOverlappedResult(file, &request, &moved, FALSE);
                break;
            case WAIT_TIMEOUT:
                CancelAndSettle(file, &request);
                result = -1;
                break;
            default:
                CancelAndSettle(file, &request);
                result = -2;
                break;
        }
    }
    CloseHandle(request.hEvent);
    if (result == 0 && transferred != nullptr) *transferred = moved;
    return result;
}

const VelmoraUsbDriver kSetupApiDriver{nullptr,        BeginEnumeration, OpenDevice,
                                       EndEnumeration, CloseDevice,      Control};

}  // namespace

const VelmoraUsbDriver* DefaultUsbDriver() noexcept {
    return &kSetupApiDriver;
}

}  // namespace velmora::link
