// The endpoint's sockets on Windows Sockets 2, with the POSIX layer's behaviour: listening
// on any address getaddrinfo yields for the host (the first that binds), accepted
// connections non-blocking with Nagle off, waits bounded by select(). Every Listener and
// every Connection holds one reference to Windows Sockets (WSAStartup, WSACleanup when it
// closes). Sockets are not inherited by child processes.
// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>

#include "llrp/net/peer_name.h"
#include "llrp/net/socket.h"

namespace velmora::llrp::net {
namespace {

SOCKET Socket(Handle handle) {
    return static_cast<SOCKET>(handle);
}

// The usual failures in the POSIX layer's words, the others in the system's (Wine has
// no text for most Windows Sockets codes, hence the number as the last resort).
std::string Describe(int code) {
    switch (code) {
        case WSAEADDRINUSE:
            return "Address already in use";
        case WSAEADDRNOTAVAIL:
            return "Cannot assign requested address";
        case WSAEACCES:
            return "Permission denied";
        case WSAHOST_NOT_FOUND:
            return "Name or service not known";
        case WSATRY_AGAIN:
            return "Temporary failure in name resolution";
        case WSAEAFNOSUPPORT:
            return "Address family not supported by protocol";
        default:
            break;
    }
    char text[256] = "";
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string said(text, length);
    while (!said.empty() &&
           (said.back() == '\n' || said.back() == '\r' || said.back() == '.' || said.back() == ' '))
        said.pop_back();
    if (said.empty()) said = "Windows Sockets error " + std::to_string(code);
    return said;
}

bool StartSockets() {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void SetOption(SOCKET socket, int level, int name, int value) {
    (void)::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// select() timeval for `timeout_ms`; a negative count waits without limit, like poll().
timeval* Limit(int timeout_ms, timeval& limit) {
    if (timeout_ms < 0) return nullptr;
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_usec = (timeout_ms % 1000) * 1000;
    return &limit;
}

int Clamp(std::size_t count) {
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count);
}

}  // namespace

Connection::Connection(Handle handle, std::string peer) : handle_(handle), peer_(std::move(peer)) {}

Connection::~Connection() {
    ::closesocket(Socket(handle_));
    WSACleanup();
}

bool Connection::Send(std::span<const std::uint8_t> bytes, int timeout_ms) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = ::send(Socket(handle_), reinterpret_cast<const char*>(bytes.data() + sent),
                             Clamp(bytes.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int error = n < 0 ? WSAGetLastError() : 0;
        if (error == WSAEINTR) continue;
        if (error == WSAEWOULDBLOCK) {
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(Socket(handle_), &writable);
            timeval limit{};
            if (::select(0, nullptr, &writable, nullptr, Limit(timeout_ms, limit)) <= 0)
                return false;  // the peer takes nothing
            continue;
        }
        return false;
    }
    return true;
}

long Connection::SendSome(std::span<const std::uint8_t> bytes) {
    for (;;) {
        const int n = ::send(Socket(handle_), reinterpret_cast<const char*>(bytes.data()),
                             Clamp(bytes.size()), 0);
        if (n >= 0) return n;
        const int error = WSAGetLastError();
        if (error == WSAEINTR) continue;
        if (error == WSAEWOULDBLOCK) return 0;
        return -1;
    }
}

long Connection::Receive(std::span<std::uint8_t> buffer) {
    for (;;) {
        const int n = ::recv(Socket(handle_), reinterpret_cast<char*>(buffer.data()),
                             Clamp(buffer.size()), 0);
        if (n >= 0) return static_cast<long>(n);
        const int error = WSAGetLastError();
        if (error == WSAEINTR) continue;
        if (error == WSAEWOULDBLOCK) return -2;
        return -1;
    }
}

std::unique_ptr<Listener> Listener::Open(const std::string& host, std::uint16_t port,
                                         std::string& error) {
    if (!StartSockets()) {
        error = "cannot listen on " + host + ": Windows Sockets did not start";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        status != 0) {
        error = "cannot listen on " + host + ": " + Describe(status);
        WSACleanup();
        return nullptr;
    }
    SOCKET handle = INVALID_SOCKET;
    std::string why;
    for (addrinfo* candidate = found; candidate != nullptr && handle == INVALID_SOCKET;
         candidate = candidate->ai_next) {
        handle = ::WSASocketW(candidate->ai_family, candidate->ai_socktype, candidate->ai_protocol,
                              nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (handle == INVALID_SOCKET) continue;
        // SO_REUSEADDR on Windows lets another program take over the port; the exclusive
        // form is the safe one (a port in TIME_WAIT can be bound again without either).
        SetOption(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
        // IPv6 sockets take IPv4 clients too, as they do by default on Linux.
        if (candidate->ai_family == AF_INET6) SetOption(handle, IPPROTO_IPV6, IPV6_V6ONLY, 0);
        if (::bind(handle, candidate->ai_addr, static_cast<int>(candidate->ai_addrlen)) != 0 ||
            ::listen(handle, 4) != 0) {
            why = Describe(WSAGetLastError());
            ::closesocket(handle);
            handle = INVALID_SOCKET;
        }
    }
    ::freeaddrinfo(found);
    if (handle == INVALID_SOCKET) {
        error = "cannot listen on " + host + ":" + service + ": " +
                (why.empty() ? "no usable address" : why);
        WSACleanup();
        return nullptr;
    }
    sockaddr_storage bound{};
    int length = sizeof bound;
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &length);
    const std::uint16_t actual =
        bound.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port)
                                   : ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
    return std::unique_ptr<Listener>(new Listener(static_cast<Handle>(handle), actual));
}

Listener::~Listener() {
    ::closesocket(Socket(handle_));
    WSACleanup();
}

std::unique_ptr<Connection> Listener::Accept() {
    sockaddr_storage peer{};
    int length = sizeof peer;
    const SOCKET handle = ::accept(Socket(handle_), reinterpret_cast<sockaddr*>(&peer), &length);
    if (handle == INVALID_SOCKET) return nullptr;
    (void)SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    if (::ioctlsocket(handle, FIONBIO, &nonBlocking) != 0 || !StartSockets()) {
        ::closesocket(handle);
        return nullptr;
    }
    SetOption(handle, IPPROTO_TCP, TCP_NODELAY, 1);  // reports go out at once
    return std::unique_ptr<Connection>(new Connection(static_cast<Handle>(handle), PeerName(peer)));
}

Listener::Ready Listener::Wait(Connection* client, int timeout_ms, bool writing) {
    // A closed or failed connection reads as readable (recv then says which), like POLLHUP
    // and POLLERR.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Socket(handle_), &readable);
    if (client != nullptr) FD_SET(Socket(client->handle_), &readable);
    fd_set writable;
    FD_ZERO(&writable);
    const bool watch_writes = client != nullptr && writing;
    if (watch_writes) FD_SET(Socket(client->handle_), &writable);
    timeval limit{};
    Ready ready;
    if (::select(0, &readable, watch_writes ? &writable : nullptr, nullptr,
                 Limit(timeout_ms, limit)) <= 0)
        return ready;
    ready.listener = FD_ISSET(Socket(handle_), &readable) != 0;
    ready.client = client != nullptr && FD_ISSET(Socket(client->handle_), &readable) != 0;
    ready.writable = watch_writes && FD_ISSET(Socket(client->handle_), &writable) != 0;
    return ready;
}

}  // namespace velmora::llrp::net
