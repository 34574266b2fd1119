/*
 * A single background thread polls the listener and its clients, cuts the incoming bytes into
 * requests by their length byte, and writes back what the callback returns. The callback runs on
 * that thread, so a slow one holds up all clients. The port is known before the thread starts, and
 * destruction waits for the thread to leave its loop.
 */
#include "tests/reliability/fast_tcp_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace velmora::testing {

FastTcpReader::FastTcpReader(std::function<Bytes(const Bytes&)> respond)
    : respond_(std::move(respond)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    // The bind used port 0, so the system picked a free port, which is read back here.
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the listener and the callback at once.
    thread_ = std::thread([this] { Serve(); });
}

FastTcpReader::~FastTcpReader() {
    stop_ = true;
    // Joining comes before the close because the loop polls the listener until it ends.
    thread_.join();
    close(listener_);
}

void FastTcpReader::Serve() {
    struct Client {
        int fd;
        Bytes pending;
    };
    std::vector<Client> clients;
    std::vector<pollfd> entries;
    while (!stop_) {
        // Entry 0 is the listener and entry i belongs to clients[i - 1]; the 20 ms poll limit lets
        // an idle loop notice stop_.
        entries.assign(1, pollfd{listener_, POLLIN, 0});
        for (const Client& c : clients)
            entries.push_back({c.fd, POLLIN, 0});
        if (poll(entries.data(), entries.size(), 20) <= 0) continue;
        if ((entries[0].revents & POLLIN) != 0) {
            const int next = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (next >= 0) {
                const int on = 1;
                setsockopt(next, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                clients.push_back({next, {}});
            }
        }
        // Going backwards, an erase shifts only clients already handled. A client accepted just
        // now has no entry until the next pass.
        for (std::size_t i = entries.size() - 1; i >= 1; --i) {
            if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            Client& c = clients[i - 1];
            std::uint8_t chunk[4096];
            const ssize_t n = read(c.fd, chunk, sizeof chunk);
            if (n <= 0) {
                close(c.fd);
                clients.erase(clients.begin() + static_cast<long>(i - 1));
                continue;
            }
            c.pending.insert(c.pending.end(), chunk, chunk + n);
            // The first byte counts the bytes after it, so 0x04 means a frame of 5. A partial
            // frame waits in pending, and several frames from one read are answered in order.
            while (!c.pending.empty() &&
                   c.pending.size() >= static_cast<std::size_t>(c.pending[0]) + 1) {
                const auto size = static_cast<std::size_t>(c.pending[0]) + 1;
                const Bytes request(c.pending.begin(), c.pending.begin() + static_cast<long>(size));
                c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(size));
                requests_++;
                const Bytes answer = respond_(request);
                // A write may take only part of the answer; an empty answer sends nothing.
                for (std::size_t sent = 0; sent < answer.size();) {
                    const ssize_t m = write(c.fd, answer.data() + sent, answer.size() - sent);
                    if (m <= 0) break;
                    sent += static_cast<std::size_t>(m);
                }
            }
        }
    }
    for (const Client& c : clients)
        close(c.fd);
}

}  // namespace velmora::testing
