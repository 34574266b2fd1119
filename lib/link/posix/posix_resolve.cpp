// TCP connects by host name: the resolver gives the addresses (IPv4 and IPv6, a link-local
// address with its %zone), each is tried in turn with a non-blocking connect, all within one
// time limit.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "link/posix/posix_platform.h"

namespace velmora::os {
namespace {

long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// One address: 0 and the descriptor in `*fd`, or the errno of the failure.
int TryConnect(const addrinfo& entry, std::uint32_t timeout_ms, int* fd) {
    const int s = socket(entry.ai_family, entry.ai_socktype | SOCK_CLOEXEC, entry.ai_protocol);
    if (s < 0) return errno;
    const int flags = fcntl(s, F_GETFL, 0);
    (void)fcntl(s, F_SETFL, flags | O_NONBLOCK);
    const int no_delay = 1;
    (void)setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    int error = 0;
    if (connect(s, entry.ai_addr, entry.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            const Wait wait = PollFor(s, POLLOUT, timeout_ms);
            socklen_t size = sizeof error;
            if (wait == Wait::TimedOut) {
                error = ETIMEDOUT;
            } else if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
                error = errno;
            }
        }
    }
    if (error != 0) {
        close(s);
        return error;
    }
    *fd = s;
    return 0;
}

}  // namespace

NativeHandle NativePlatform::TcpConnectHost(const char* host, std::uint16_t port,
                                            std::uint32_t timeout_ms) {
    if (host == nullptr || host[0] == '\0') {
        RecordError(Failure::NotFound, 0);
        return kInvalidHandle;
    }
    char service[8];
    std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    int resolved = getaddrinfo(host, service, &hints, &found);
    if (resolved == EAI_BADFLAGS || resolved == EAI_NONAME) {
        // Without a configured address of a family (a loopback-only host), AI_ADDRCONFIG
        // hides even a literal address of it; the literal is then taken as it is.
        hints.ai_flags = AI_NUMERICSERV;
        resolved = getaddrinfo(host, service, &hints, &found);
    }
    if (resolved != 0) {
        RecordError(Failure::NotFound, resolved);
        return kInvalidHandle;
    }
    const long deadline = MonotonicMs() + timeout_ms;
    int error = ENOENT;
    int fd = -1;
    for (const addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
        const long left = deadline - MonotonicMs();
        if (left <= 0) {
            error = ETIMEDOUT;
            break;
        }
        error = TryConnect(*entry, static_cast<std::uint32_t>(left), &fd);
    }
    freeaddrinfo(found);
    if (fd < 0) {
        RecordErrno(error);
        return kInvalidHandle;
    }
    return fd;
}

}  // namespace velmora::os
