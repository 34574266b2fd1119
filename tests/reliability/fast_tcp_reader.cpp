#include "tests/reliability/fast_tcp_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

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
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

FastTcpReader::~FastTcpReader() {
    stop_ = true;
    thread_.join();
    close(listener_);
}

void FastTcpReader::Serve() {
    int client = -1;
    Bytes pending;
    while (!stop_) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {client, POLLIN, 0}};
        if (poll(entries, client >= 0 ? 2 : 1, 20) <= 0) continue;
        if ((entries[0].revents & POLLIN) != 0) {
            const int next = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (next >= 0) {
                if (client >= 0) close(client);
                client = next;
                const int on = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                pending.clear();
            }
            continue;
        }
        if (client < 0 || (entries[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        std::uint8_t chunk[4096];
        const ssize_t n = read(client, chunk, sizeof chunk);
        if (n <= 0) {
            close(client);
            client = -1;
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + n);
        while (!pending.empty() && pending.size() >= static_cast<std::size_t>(pending[0]) + 1) {
            const auto size = static_cast<std::size_t>(pending[0]) + 1;
            const Bytes request(pending.begin(), pending.begin() + static_cast<long>(size));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(size));
            requests_++;
            const Bytes answer = respond_(request);
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t m = write(client, answer.data() + sent, answer.size() - sent);
                if (m <= 0) break;
                sent += static_cast<std::size_t>(m);
            }
        }
    }
    if (client >= 0) close(client);
}

}  // namespace velmora::testing
