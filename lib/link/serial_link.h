// The serial transport: COM numbers bound to devices, opening and configuring a port,
// closing, writing a frame and reading chunks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/platform.h"

namespace velmora::link {

// Time-outs set when a port is opened, and after a baud-rate change.
inline constexpr os::SerialTimeouts kOpenTimeouts{.readIntervalMs = 10,
                                                  .readTotalMultiplierMs = 5,
                                                  .readTotalConstantMs = 10,
                                                  .writeTotalMultiplierMs = 20,
                                                  .writeTotalConstantMs = 20};
inline constexpr os::SerialTimeouts kBaudChangeTimeouts{.readIntervalMs = 15,
                                                        .readTotalMultiplierMs = 10,
                                                        .readTotalConstantMs = 10,
                                                        .writeTotalMultiplierMs = 20,
                                                        .writeTotalConstantMs = 20};

// Baud rate of an open-time baud index; 0 keeps the port's rate.
std::uint32_t OpenBaudRate(std::uint8_t baud_index) noexcept;

int OpenSerialPort(int port, std::uint8_t baud_index) noexcept;
// Binds COM `port` to `device_path` (null or empty: the default device); false for a port
// outside 1-255 or a path too long to store.
bool BindSerialDevice(int port, const char* device_path) noexcept;

// The transport's send and chunk read on an open device: the request goes out after the
// queues are purged; a read waits at most the idle bound of `timeouts` (and `max_wait_ms`).
int SendSerialFrame(os::NativeHandle device, const os::SerialTimeouts& timeouts,
                    const std::uint8_t* bytes, std::uint32_t count) noexcept;
long ReadSerialChunk(os::NativeHandle device, const os::SerialTimeouts& timeouts,
                     std::uint8_t* bytes, std::size_t max, std::uint32_t max_wait_ms) noexcept;
// Closes the device on `port` and empties its slot; false when the system refused.
bool CloseSerialPort(int port) noexcept;
// Sets the line (baud 0 keeps it) and the time-outs of an open port; on failure the port
// is closed and its slot emptied. 0 or 0x30.
int ConfigureSerialPort(int port, std::uint32_t baud, const os::SerialTimeouts& timeouts,
                        os::Purge purge) noexcept;

}  // namespace velmora::link
