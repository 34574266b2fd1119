// TCP on Windows Sockets 2. Windows Sockets is started for every connect and stopped once
// for every close or failed connect, so each open link holds one reference to it. The
// connect is non-blocking and waits for writability alone (a refused connect is then not
// reported early: it waits out the time limit), the socket stays non-blocking for the
// life of the link, and every wait is a select() on the one socket.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "link/win32/win32_platform.h"

namespace velmora::os {
namespace {

SOCKET Socket(NativeHandle socket) {
    return static_cast<SOCKET>(socket);
}

void SetNonBlocking(SOCKET socket, bool nonBlocking) {
    u_long mode = nonBlocking ? 1 : 0;
    (void)ioctlsocket(socket, static_cast<long>(FIONBIO), &mode);  // the command is a long
}

Wait SelectFor(SOCKET socket, bool write, std::uint32_t timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval limit{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    const int ready = select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &limit);
    if (ready == SOCKET_ERROR) return Wait::Failed;
    return ready > 0 ? Wait::Ready : Wait::TimedOut;
}

// Back to blocking mode, shut down the sending direction (a refusal is ignored), close,
// and give back this link's reference to Windows Sockets.
void CloseAndCleanup(SOCKET socket) {
    SetNonBlocking(socket, false);
    (void)shutdown(socket, SD_SEND);
    closesocket(socket);
    WSACleanup();
}

int Clamp(std::size_t count) {
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count);
}

}  // namespace

NativeHandle NativePlatform::TcpConnect(const char* ipv4, std::uint16_t port,
                                        std::uint32_t timeoutMs) {
    WSADATA data{};
    (void)WSAStartup(MAKEWORD(2, 0), &data);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Dotted-decimal IPv4 only: no name resolution, and no "1.2" or "0x7f.1" forms.
    if (ipv4 == nullptr || inet_pton(AF_INET, ipv4, &address.sin_addr) != 1) {
        WSACleanup();
        return kInvalidHandle;
    }
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET) {
        WSACleanup();
        return kInvalidHandle;
    }
    SetNonBlocking(socket, true);
    const BOOL noDelay = TRUE;
    (void)setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                     sizeof noDelay);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int pending = 0;
        int size = sizeof pending;
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &size) !=
                0 ||
            SelectFor(socket, true, timeoutMs) != Wait::Ready) {
            CloseAndCleanup(socket);
            return kInvalidHandle;
        }
    }
    return static_cast<NativeHandle>(socket);
}

Wait NativePlatform::TcpWaitWritable(NativeHandle socket, std::uint32_t timeoutMs) {
    return SelectFor(Socket(socket), true, timeoutMs);
}

Wait NativePlatform::TcpWaitReadable(NativeHandle socket, std::uint32_t timeoutMs) {
    return SelectFor(Socket(socket), false, timeoutMs);
}

long NativePlatform::TcpSend(NativeHandle socket, const std::uint8_t* bytes, std::size_t count) {
    const int n = send(Socket(socket), reinterpret_cast<const char*>(bytes), Clamp(count), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long NativePlatform::TcpReceive(NativeHandle socket, std::uint8_t* bytes, std::size_t max) {
    const int n = recv(Socket(socket), reinterpret_cast<char*>(bytes), Clamp(max), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

// The socket is non-blocking, so the loop ends as soon as nothing more is waiting.
void NativePlatform::TcpDiscardPending(NativeHandle socket) {
    char scratch[4096];
    while (recv(Socket(socket), scratch, sizeof scratch, 0) > 0) {
    }
}

void NativePlatform::TcpClose(NativeHandle socket) {
    CloseAndCleanup(Socket(socket));
}

}  // namespace velmora::os
