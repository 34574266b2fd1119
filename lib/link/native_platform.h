// The operating system's own implementation of the OS seam: one class, declared once here
// and defined per OS (link/posix, link/win32), chosen at build time.
#pragma once

#include "link/platform.h"

namespace velmora::os {

class NativePlatform final : public Platform {
  public:
    std::uint32_t TickMs() override;
    void SleepMs(std::uint32_t ms) override;
    LocalTime Now() override;

    void DefaultSerialDevice(int port, char* path, std::size_t size) override;
    NativeHandle SerialOpen(const char* path) override;
    bool SerialSetLine(NativeHandle port, std::uint32_t baud) override;
    bool SerialSetTimeouts(NativeHandle port, const SerialTimeouts& timeouts) override;
    void SerialSetupQueues(NativeHandle port) override;
    void SerialPurge(NativeHandle port, Purge how) override;
    bool SerialClose(NativeHandle port) override;
    std::size_t SerialWrite(NativeHandle port, const std::uint8_t* bytes, std::size_t count,
                            const SerialTimeouts& timeouts) override;
    long SerialRead(NativeHandle port, std::uint8_t* bytes, std::size_t max,
                    std::uint32_t wait_ms) override;
    long SerialReadQueued(NativeHandle port, std::uint8_t* bytes, std::size_t max) override;

    NativeHandle TcpConnect(const char* ipv4, std::uint16_t port,
                            std::uint32_t timeout_ms) override;
    NativeHandle TcpConnectHost(const char* host, std::uint16_t port,
                                std::uint32_t timeout_ms) override;
    OsError LastError() override;
    Wait TcpWaitWritable(NativeHandle socket, std::uint32_t timeout_ms) override;
    Wait TcpWaitReadable(NativeHandle socket, std::uint32_t timeout_ms) override;
    long TcpSend(NativeHandle socket, const std::uint8_t* bytes, std::size_t count) override;
    long TcpReceive(NativeHandle socket, std::uint8_t* bytes, std::size_t max) override;
    void TcpDiscardPending(NativeHandle socket) override;
    void TcpClose(NativeHandle socket) override;

    bool FileReadable(const char* name) override;
    bool FileAppendLine(const char* name, const char* text, std::size_t length) override;
};

}  // namespace velmora::os
