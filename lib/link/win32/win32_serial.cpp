// Serial ports on Win32: a synchronous handle opened without sharing, the line set through
// the device-control block, and the communications time-outs set exactly as the link layer
// gives them. Reads and writes are synchronous, so the COMMTIMEOUTS alone govern how long
// they wait: a read of up to N bytes returns once the read interval passes without a new
// byte after data started, or after N x multiplier + constant on an idle line.
#include <windows.h>

#include <cstdio>

#include "link/win32/win32_platform.h"

namespace velmora::os {
namespace {

HANDLE Handle(NativeHandle port) {
    return reinterpret_cast<HANDLE>(port);
}

DWORD Clamp(std::size_t count) {
    return count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
}

}  // namespace

void NativePlatform::DefaultSerialDevice(int port, char* path, std::size_t size) {
    std::snprintf(path, size, "\\\\.\\COM%d", port);
}

// Read and write access, no sharing, an existing device, no flags (synchronous).
NativeHandle NativePlatform::SerialOpen(const char* path) {
    wchar_t wide[kMaxWidePath];
    if (!WidenUtf8(path, wide, kMaxWidePath)) return kInvalidHandle;
    const HANDLE port =
        CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        RecordLastError(GetLastError());
        return kInvalidHandle;
    }
    return reinterpret_cast<NativeHandle>(port);
}

// Only the baud rate (when given), data bits, parity and stop bits change; every other
// field keeps the port's value.
bool NativePlatform::SerialSetLine(NativeHandle port, std::uint32_t baud) {
    DCB control{};
    control.DCBlength = sizeof control;
    if (!GetCommState(Handle(port), &control)) return false;
    if (baud != 0) control.BaudRate = baud;
    control.ByteSize = 8;
    control.Parity = NOPARITY;
    control.StopBits = ONESTOPBIT;
    return SetCommState(Handle(port), &control) != FALSE;
}

bool NativePlatform::SerialSetTimeouts(NativeHandle port, const SerialTimeouts& timeouts) {
    COMMTIMEOUTS block{};
    block.ReadIntervalTimeout = timeouts.readIntervalMs;
    block.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplierMs;
    block.ReadTotalTimeoutConstant = timeouts.readTotalConstantMs;
    block.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplierMs;
    block.WriteTotalTimeoutConstant = timeouts.writeTotalConstantMs;
    return SetCommTimeouts(Handle(port), &block) != FALSE;
}

void NativePlatform::SerialSetupQueues(NativeHandle port) {
    SetCommMask(Handle(port), EV_RXCHAR);
    SetupComm(Handle(port), 1024, 1024);
}

void NativePlatform::SerialPurge(NativeHandle port, Purge how) {
    const DWORD flags = how == Purge::AbortAndClear
                            ? PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR
                            : PURGE_TXCLEAR | PURGE_RXCLEAR;
    PurgeComm(Handle(port), flags);
}

bool NativePlatform::SerialClose(NativeHandle port) {
    return CloseHandle(Handle(port)) != FALSE;
}

// The write time-outs set on the port bound the write; `timeouts` is what they were set to.
std::size_t NativePlatform::SerialWrite(NativeHandle port, const std::uint8_t* bytes,
                                        std::size_t count, const SerialTimeouts&) {
    DWORD written = 0;
    (void)WriteFile(Handle(port), bytes, Clamp(count), &written, nullptr);
    return written;
}

// A synchronous read under the port's COMMTIMEOUTS. `waitMs` cannot shorten it: the
// idle bound the time-outs give (5 x 100 + 10 = 510 ms for a 100-byte read after open,
// 1010 ms after a baud change) is what the read waits, and the link layer never asks
// for more than that.
long NativePlatform::SerialRead(NativeHandle port, std::uint8_t* bytes, std::size_t max,
                                std::uint32_t) {
    DWORD read = 0;
    if (!ReadFile(Handle(port), bytes, Clamp(max), &read, nullptr)) return -1;
    return static_cast<long>(read);
}

// ClearCommError tells how many received bytes the driver holds (and clears any pending
// line error); only those are read, so the read returns at once.
long NativePlatform::SerialReadQueued(NativeHandle port, std::uint8_t* bytes, std::size_t max) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(Handle(port), &errors, &status)) return -1;
    const std::size_t wanted = status.cbInQue < max ? status.cbInQue : max;
    if (wanted == 0) return 0;
    DWORD read = 0;
    if (!ReadFile(Handle(port), bytes, Clamp(wanted), &read, nullptr)) return -1;
    return static_cast<long>(read);
}

}  // namespace velmora::os
