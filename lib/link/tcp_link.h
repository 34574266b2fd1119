// The TCP transport: one client connection per reader, named by the reader's TCP port
// number (handles 1024 to 65535), kept in the socket entries of the link table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/link_table.h"
#include "link/platform.h"

namespace velmora::link {

// Every readiness wait on a socket lasts at most this long.
inline constexpr std::uint32_t kTcpWaitMs = 1000;

// Result of ReadTcpOnce when the socket did not become readable (time-out, failed wait, or
// no socket on the port).
inline constexpr long kTcpNotReadable = -2;

// The socket table has an entry for every port number 0 to 65535.
constexpr bool InSocketTable(int port) noexcept {
    return port >= 0 && port <= kLastTcp;
}

// Connects to `ipv4` (dotted decimal) on `port` and keeps the socket in the port's entry.
// 0, or 0x30 when no connection stood within a second (nothing is kept then).
int ConnectTcp(int port, const char* ipv4) noexcept;

// Closes the socket on `port`, if any, and empties its entry.
void CloseTcp(int port) noexcept;

// Waits at most `wait_ms` for the socket on `port` to become readable, then receives once
// up to `max` bytes. The bytes received; 0 when the peer closed; -1 when the receive
// failed; kTcpNotReadable when nothing became readable.
long ReadTcpOnce(int port, std::uint8_t* bytes, std::size_t max, std::uint32_t wait_ms) noexcept;

// The same on a socket; and the transport's send on a socket: the receive state of the
// exchange is cleared and bytes already waiting dropped before the frame goes out.
long ReadSocketOnce(os::NativeHandle socket, std::uint8_t* bytes, std::size_t max,
                    std::uint32_t wait_ms) noexcept;
int SendTcpFrame(os::NativeHandle socket, const std::uint8_t* bytes, std::uint32_t count) noexcept;

}  // namespace velmora::link
