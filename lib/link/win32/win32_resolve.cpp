// TCP connects by host name on Windows Sockets 2: the resolver gives the addresses (IPv4 and
// IPv6, a link-local address with its %zone), each is tried in turn with a non-blocking
// connect, all within one time limit. As every connect of this seam, a connected socket
// holds one reference to Windows Sockets, given back by TcpClose.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>

#include "link/win32/win32_platform.h"

namespace velmora::os {
namespace {

// One address: the socket, or INVALID_SOCKET with the Windows Sockets error in `*error`.
SOCKET TryConnect(const addrinfo& entry, std::uint32_t timeoutMs, int* error) {
    const SOCKET s = socket(entry.ai_family, entry.ai_socktype, entry.ai_protocol);
    if (s == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return INVALID_SOCKET;
    }
    u_long nonBlocking = 1;
    (void)ioctlsocket(s, static_cast<long>(FIONBIO), &nonBlocking);  // the command is a long
    const BOOL noDelay = TRUE;
    (void)setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                     sizeof noDelay);
    if (connect(s, entry.ai_addr, static_cast<int>(entry.ai_addrlen)) == 0) return s;
    *error = WSAGetLastError();
    if (*error == WSAEWOULDBLOCK) {
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval limit{static_cast<long>(timeoutMs / 1000),
                      static_cast<long>(timeoutMs % 1000) * 1000};
        const int ready = select(0, nullptr, &writable, &failed, &limit);
        if (ready > 0 && FD_ISSET(s, &writable)) return s;
        int pending = 0;
        int size = sizeof pending;
        (void)getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &size);
        *error = ready == 0 ? WSAETIMEDOUT : (pending != 0 ? pending : WSAECONNREFUSED);
    }
    closesocket(s);
    return INVALID_SOCKET;
}

}  // namespace

NativeHandle NativePlatform::TcpConnectHost(const char* host, std::uint16_t port,
                                            std::uint32_t timeoutMs) {
    if (host == nullptr || host[0] == '\0') {
        RecordError(Failure::NotFound, 0);
        return kInvalidHandle;
    }
    WSADATA data{};
    (void)WSAStartup(MAKEWORD(2, 2), &data);
    char service[8];
    std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (const int resolved = getaddrinfo(host, service, &hints, &found); resolved != 0) {
        RecordLastError(static_cast<unsigned long>(resolved));
        WSACleanup();
        return kInvalidHandle;
    }
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    int error = WSAHOST_NOT_FOUND;
    SOCKET connected = INVALID_SOCKET;
    for (const addrinfo* entry = found; entry != nullptr && connected == INVALID_SOCKET;
         entry = entry->ai_next) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            error = WSAETIMEDOUT;
            break;
        }
        connected = TryConnect(*entry, static_cast<std::uint32_t>(deadline - now), &error);
    }
    freeaddrinfo(found);
    if (connected == INVALID_SOCKET) {
        RecordLastError(static_cast<unsigned long>(error));
        WSACleanup();
        return kInvalidHandle;
    }
    return static_cast<NativeHandle>(connected);
}

}  // namespace velmora::os
