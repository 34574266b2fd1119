// The operating-system seam: everything the library needs from the OS, behind one small
// interface. One implementation per OS is chosen at build time (link/posix, link/win32);
// tests install a scripted one with a fake clock. Nothing above this seam includes an OS
// header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::os {

// An open serial device or socket, as the OS names it (a descriptor or a HANDLE/SOCKET).
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kInvalidHandle = -1;

// Read and write time-outs of a serial port, in the units of the Win32 COMMTIMEOUTS block.
struct SerialTimeouts {
    std::uint32_t readIntervalMs;
    std::uint32_t readTotalMultiplierMs;
    std::uint32_t readTotalConstantMs;
    std::uint32_t writeTotalMultiplierMs;
    std::uint32_t writeTotalConstantMs;

    // Longest a read of `count` bytes waits on an idle line.
    std::uint32_t IdleReadBoundMs(std::size_t count) const noexcept {
        return readTotalMultiplierMs * static_cast<std::uint32_t>(count) + readTotalConstantMs;
    }
};

enum class Purge : std::uint8_t {
    AbortAndClear,  // abort pending reads and writes, clear both queues
    ClearOnly,      // clear both queues, abort nothing
};

enum class Wait : std::uint8_t { Ready, TimedOut, Failed };

// Why the last failed open or connect on this thread failed, as the reader API reports it.
enum class Failure : std::uint8_t { Other, NotFound, Busy, Permission, TimedOut, Refused };
struct OsError {
    Failure failure;
    int code;  // errno, a resolver code, or GetLastError(); 0 when the OS said nothing
};

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // ---- clock ----
    // Monotonic millisecond counter; only differences (as 32-bit unsigned) are used.
    virtual std::uint32_t TickMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
    virtual LocalTime Now() = 0;

    // ---- serial ----
    // Default device of a COM number that no path was bound to.
    virtual void DefaultSerialDevice(int port, char* path, std::size_t size) = 0;
    // Opens the device for exclusive read/write use; kInvalidHandle on failure.
    virtual NativeHandle SerialOpen(const char* path) = 0;
    // 8 data bits, no parity, one stop bit; `baud` 0 keeps the current rate.
    virtual bool SerialSetLine(NativeHandle port, std::uint32_t baud) = 0;
    virtual bool SerialSetTimeouts(NativeHandle port, const SerialTimeouts& timeouts) = 0;
    // Received-character event mask and 1024-byte driver queues.
    virtual void SerialSetupQueues(NativeHandle port) = 0;
    virtual void SerialPurge(NativeHandle port, Purge how) = 0;
    virtual bool SerialClose(NativeHandle port) = 0;
    // Writes all bytes within the write time-outs; returns the number written.
    virtual std::size_t SerialWrite(NativeHandle port, const std::uint8_t* bytes, std::size_t count,
                                    const SerialTimeouts& timeouts) = 0;
    // One read of up to `max` bytes: returns as soon as bytes are there, or after at most
    // `wait_ms` on an idle line. The number read, or -1 when the read failed.
    virtual long SerialRead(NativeHandle port, std::uint8_t* bytes, std::size_t max,
                            std::uint32_t wait_ms) = 0;
    // Reads up to `max` of the bytes already queued, without waiting; -1 on failure.
    virtual long SerialReadQueued(NativeHandle port, std::uint8_t* bytes, std::size_t max) = 0;

    // ---- TCP ----
    // Connects to an IPv4 address given in dotted-decimal form within `timeout_ms`.
    // kInvalidHandle when the address is not dotted-decimal or the connection fails.
    virtual NativeHandle TcpConnect(const char* ipv4, std::uint16_t port,
                                    std::uint32_t timeout_ms) = 0;
    virtual Wait TcpWaitWritable(NativeHandle socket, std::uint32_t timeout_ms) = 0;
    virtual Wait TcpWaitReadable(NativeHandle socket, std::uint32_t timeout_ms) = 0;
    // One send or receive; the bytes moved, 0 for a closed peer (receive), -1 on error.
    virtual long TcpSend(NativeHandle socket, const std::uint8_t* bytes, std::size_t count) = 0;
    virtual long TcpReceive(NativeHandle socket, std::uint8_t* bytes, std::size_t max) = 0;
    // Connects to a host name, an IPv4 address or an IPv6 address (with its %zone) through
    // the resolver, trying each address in turn, all within `timeout_ms`. kInvalidHandle on
    // failure, LastError() then says why. This default takes dotted-decimal IPv4 only.
    virtual NativeHandle TcpConnectHost(const char* host, std::uint16_t port,
                                        std::uint32_t timeout_ms);
    // Why the last failed SerialOpen or TcpConnectHost on this thread failed.
    virtual OsError LastError() { return {Failure::Other, 0}; }
    // Drops bytes already waiting on the socket, without waiting.
    virtual void TcpDiscardPending(NativeHandle socket) = 0;
    // Back to blocking mode, shut down the sending direction, close.
    virtual void TcpClose(NativeHandle socket) = 0;

    // ---- files ----
    // Whether the file can be opened for reading (other processes may read and write it).
    virtual bool FileReadable(const char* name) = 0;
    // Appends `text` to the file in text mode, creating it; false when it cannot be opened.
    virtual bool FileAppendLine(const char* name, const char* text, std::size_t length) = 0;
};

// The platform in use: the OS's own unless a test installed another.
Platform& Current() noexcept;

// Installs `platform` (null restores the OS's own) and returns the one it replaces.
Platform* Install(Platform* platform) noexcept;

// The OS's own implementation, defined in link/posix or link/win32.
Platform& Native() noexcept;

}  // namespace velmora::os
