// TCP sockets on POSIX: a non-blocking connect bounded in time, no Nagle delay, and
// readiness waits with poll().
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "link/posix/posix_platform.h"

namespace velmora::os {
namespace {

int Fd(NativeHandle socket) {
    return static_cast<int>(socket);
}

void SetBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return;
    (void)fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

}  // namespace

NativeHandle NativePlatform::TcpConnect(const char* ipv4, std::uint16_t port,
                                        std::uint32_t timeout_ms) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (ipv4 == nullptr || inet_pton(AF_INET, ipv4, &address.sin_addr) != 1) return kInvalidHandle;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kInvalidHandle;
    SetBlocking(fd, false);
    const int no_delay = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int pending = 0;
        socklen_t size = sizeof pending;
        const bool in_progress = errno == EINPROGRESS;
        if (!in_progress || PollFor(fd, POLLOUT, timeout_ms) != Wait::Ready ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0) {
            TcpClose(fd);
            return kInvalidHandle;
        }
    }
    return fd;
}

Wait NativePlatform::TcpWaitWritable(NativeHandle socket, std::uint32_t timeout_ms) {
    return PollFor(Fd(socket), POLLOUT, timeout_ms);
}

Wait NativePlatform::TcpWaitReadable(NativeHandle socket, std::uint32_t timeout_ms) {
    return PollFor(Fd(socket), POLLIN, timeout_ms);
}

long NativePlatform::TcpSend(NativeHandle socket, const std::uint8_t* bytes, std::size_t count) {
    const ssize_t n = send(Fd(socket), bytes, count, MSG_NOSIGNAL);
    return n >= 0 ? static_cast<long>(n) : -1;
}

long NativePlatform::TcpReceive(NativeHandle socket, std::uint8_t* bytes, std::size_t max) {
    const ssize_t n = recv(Fd(socket), bytes, max, 0);
    return n >= 0 ? static_cast<long>(n) : -1;
}

void NativePlatform::TcpDiscardPending(NativeHandle socket) {
    std::uint8_t scratch[4096];
    while (recv(Fd(socket), scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
}

void NativePlatform::TcpClose(NativeHandle socket) {
    SetBlocking(Fd(socket), true);
    (void)shutdown(Fd(socket), SHUT_WR);
    close(Fd(socket));
}

}  // namespace velmora::os
