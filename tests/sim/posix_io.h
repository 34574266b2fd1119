// Raw POSIX I/O of the transport tests: the host's side of a pty or a loopback TCP socket.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "sim/bytes.h"
#include "sim/clock.h"

namespace velmora::sim::test_support {

// Reads from `fd` until `count` bytes came or `limit` passed.
inline Bytes ReadFor(int fd, std::size_t count, Milliseconds limit) {
    // The result may hold more than `count` bytes, since one read takes up to 512, and fewer after
    // a timeout or a closed peer.
    Bytes got;
    const TimePoint end = Clock::now() + limit;
    while (got.size() < count && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // A timeout and an interrupted poll both go round again; the 20 ms slice bounds how late
        // the deadline is noticed.
        if (::poll(&p, 1, 20) <= 0) continue;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero is end of stream and a negative value an error; either ends the wait with the bytes
        // gathered so far.
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

inline void WriteAll(int fd, const Bytes& bytes) {
    // A short write fails too. The assertion leaves only this helper, so the calling test runs on.
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

inline int OpenSlave(const std::string& path) {
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

inline int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace velmora::sim::test_support
