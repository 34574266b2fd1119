/*
 * Opens a loopback socket or a raw-mode terminal and runs timed request and answer exchanges on it
 * with bare system calls. Both factories give an object that owns one descriptor, or -1 on
 * failure, so callers check ok() before the first Exchange. The destructor closes what is owned.
 */
#include "bench/raw_clients.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace velmora::bench {

RawClient RawClient::Tcp(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return RawClient(-1);
    }
    return RawClient(fd);
}

RawClient RawClient::Pty(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return RawClient(-1);
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    // With both at zero a read never waits for bytes; the waiting is left to poll() in Exchange.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &settings);
    return RawClient(fd);
}

RawClient::~RawClient() {
    if (fd_ >= 0) close(fd_);
}

bool RawClient::Exchange(const testing::Bytes& request, std::size_t answer_bytes,
                         std::size_t read_size) {
    // A partial write counts as a failure; the rest is not retried.
    if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return false;
    std::size_t got = 0;
    while (got < answer_bytes) {
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, 2000) <= 0) return false;
        const ssize_t n = read(fd_, buffer_, std::min(read_size, sizeof buffer_));
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    // The last read may bring more than was asked for, and such a surplus fails the exchange.
    return got == answer_bytes;
}

}  // namespace velmora::bench
