/*
 * Accepts IPv4 connections on one thread and gives each client its own thread with a
 * StreamSession. The sessions all share one reader and watch the same stop flag. Stop sets that
 * flag, then waits for the acceptor, then for the sessions, and closes the listener last.
 */
#include "sim/posix/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sim/posix/stream_session.h"

namespace velmora::sim::posix {

TcpServer::TcpServer(std::shared_ptr<SimulatedReader> reader) : reader_(std::move(reader)) {}

TcpServer::~TcpServer() {
    Stop();
}

std::uint16_t TcpServer::Start(std::uint16_t port, const std::string& host) {
    // While the acceptor has not been joined, a repeated call returns the bound port and ignores
    // its arguments.
    if (acceptor_.joinable()) return port_;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        ::close(listener_);
        listener_ = -1;
        throw std::runtime_error(host + " is not an IPv4 address");
    }
    socklen_t length = sizeof address;
    // For port 0 the system picks a free port; getsockname writes it back into address, from where
    // port_ takes it.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first because close may overwrite errno.
        const int why = errno;
        ::close(listener_);
        listener_ = -1;
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 std::strerror(why));
    }
    port_ = ntohs(address.sin_port);
    stop_ = false;
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return port_;
}

void TcpServer::AcceptLoop() {
    while (!stop_.load()) {
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms timeout bounds how long an idle acceptor takes to notice stop_. Timeouts and
        // poll errors both just lead to another look at the flag.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        // TCP_NODELAY sends small chunks at once instead of holding them back to be merged, which
        // would distort the simulated delays.
        const int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
        ++accepted_;
        std::lock_guard lock(sessions_mutex_);
        // The thread owns the client descriptor and closes it however the session ended.
        sessions_.emplace_back([this, client] {
            StreamSession session(client, reader_, stop_);
            // Without this callback the session's rate is 0 and bytes take no line time.
            if (reader_->options().wire_speed)
                session.LineRate([this] { return reader_->StreamWireRate(); });
            session.Run();
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        });
    }
}

void TcpServer::Stop() {
    stop_ = true;
    // Joining the acceptor first ensures that no session is added after the swap below.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> sessions;
    {
        std::lock_guard lock(sessions_mutex_);
        // Taking the threads out of the shared vector lets the joins run without holding the
        // mutex.
        sessions.swap(sessions_);
    }
    for (std::thread& session : sessions)
        session.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

}  // namespace velmora::sim::posix
