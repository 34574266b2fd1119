/*
 * Opens the listening TCP socket, accepts clients and moves bytes to and from them with POSIX
 * calls. Listener::Open yields the listener. Its Wait polls the listening socket together with at
 * most one client, and the flags it returns tell the caller whether Accept, Receive or SendSome
 * has something to do. Accepted sockets are non-blocking, and the send and receive methods rely on
 * it: EAGAIN is how they learn that nothing can move now. Each object owns its descriptor and
 * closes it when destroyed.
 */
#include "llrp/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "llrp/net/peer_name.h"

namespace velmora::llrp::net {

Connection::Connection(int handle, std::string peer) : handle_(handle), peer_(std::move(peer)) {}

Connection::~Connection() {
    ::close(handle_);
}

// The timeout applies to each wait for room, not to the whole call: with 1000 ms, two waits of 900
// ms still succeed. After false, part of the bytes may already have gone out.
bool Connection::Send(std::span<const std::uint8_t> bytes, int timeout_ms) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, sending to a peer that has closed raises SIGPIPE, which by default
        // ends the process; with it the call fails with EPIPE.
        const ssize_t n = ::send(handle_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{handle_, POLLOUT, 0};
            if (::poll(&wait, 1, timeout_ms) <= 0) return false;  // the peer takes nothing
            continue;
        }
        return false;
    }
    return true;
}

long Connection::SendSome(std::span<const std::uint8_t> bytes) {
    for (;;) {
        const ssize_t n = ::send(handle_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

// The buffer must not be empty: recv would then return 0, which means here that the peer closed.
long Connection::Receive(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t n = ::recv(handle_, buffer.data(), buffer.size(), 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
        return -1;
    }
}

std::unique_ptr<Listener> Listener::Open(const std::string& host, std::uint16_t port,
                                         std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        status != 0) {
        error = "cannot listen on " + host + ": " + ::gai_strerror(status);
        return nullptr;
    }
    int handle = -1;
    std::string why;
    // A candidate that fails to bind or listen sets handle back to -1, so the loop tries the next
    // address; the first that works ends it.
    for (addrinfo* candidate = found; candidate != nullptr && handle < 0;
         candidate = candidate->ai_next) {
        handle = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC,
                          candidate->ai_protocol);
        if (handle < 0) continue;
        const int on = 1;
        ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(handle, candidate->ai_addr, candidate->ai_addrlen) != 0 ||
            ::listen(handle, 4) != 0) {
            // Taken before close, which may change errno.
            why = std::strerror(errno);
            ::close(handle);
            handle = -1;
        }
    }
    ::freeaddrinfo(found);
    if (handle < 0) {
        error = "cannot listen on " + host + ":" + service + ": " +
                (why.empty() ? "no usable address" : why);
        return nullptr;
    }
    // With port 0 the system picks the port, so the real number is read back from the bound
    // socket.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &length);
    const std::uint16_t actual =
        bound.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port)
                                   : ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
    return std::unique_ptr<Listener>(new Listener(handle, actual));
}

Listener::~Listener() {
    ::close(handle_);
}

std::unique_ptr<Connection> Listener::Accept() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // The listening socket itself blocks, so Accept waits when no connection is pending; Wait
    // tells when one is.
    const int handle = ::accept4(handle_, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (handle < 0) return nullptr;
    const int on = 1;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // reports go out at once
    return std::unique_ptr<Connection>(new Connection(handle, PeerName(peer)));
}

Listener::Ready Listener::Wait(Connection* client, int timeout_ms, bool writing) {
    const short client_events = static_cast<short>(POLLIN | (writing ? POLLOUT : 0));
    // poll ignores a negative descriptor and leaves its revents 0, so no client needs no special
    // case.
    pollfd waits[2] = {{handle_, POLLIN, 0},
                       {client != nullptr ? client->handle_ : -1, client_events, 0}};
    Ready ready;
    // A timeout and a failed or interrupted poll look alike to the caller: no flag is set.
    if (::poll(waits, 2, timeout_ms) <= 0) return ready;
    ready.listener = (waits[0].revents & POLLIN) != 0;
    // POLLHUP and POLLERR come without being asked for. They count as readable so that the caller
    // goes on to Receive, which tells a close from an error.
    ready.client = client != nullptr && (waits[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    ready.writable = client != nullptr && writing && (waits[1].revents & POLLOUT) != 0;
    return ready;
}

}  // namespace velmora::llrp::net
