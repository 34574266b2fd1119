#include "support/link_problems.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>

#include "support/failure.h"
#include "support/hex.h"

namespace velmora::tool {

// The first IPv4 address of `host` as dotted-decimal text (the library takes no names).
std::string ResolveIpv4(const std::string& host) {
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1) return host;
#ifdef _WIN32
    // Name lookups need Windows Sockets started; the library starts it on its own for links.
    WSADATA winsock{};
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) throw Failure("Windows Sockets did not start");
    struct Cleanup {
        ~Cleanup() { WSACleanup(); }
    } cleanup;
#endif
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
#ifdef _WIN32
        const std::string reason = "error " + std::to_string(error);
#else
        const std::string reason = gai_strerror(error);
#endif
        throw Failure("cannot find the IPv4 address of " + host + ": " + reason);
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    return text;
}

// Why a device path cannot be opened, before the library tries (its result would only say
// 0x30); empty when it looks usable.
std::string DeviceProblem(const std::string& path) {
#ifdef _WIN32
    // A COM device cannot be looked at without opening it: the open itself tells.
    (void)path;
    return {};
#else
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return path +
               " does not exist: is the reader plugged in? stable names are in "
               "/dev/serial/by-id/";
    }
    if (S_ISDIR(info.st_mode)) {
        return path + " is a directory, not a serial device: give the device, e.g. /dev/ttyUSB0";
    }
    if (!S_ISCHR(info.st_mode)) {
        return path + " is not a serial device (a " +
               (S_ISREG(info.st_mode) ? "regular file" : "special file") +
               "): give the reader's device, e.g. /dev/ttyUSB0";
    }
    if (access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        return "permission denied on " + path +
               ": join the dialout group (sudo usermod -aG dialout $USER, then log in again) "
               "or install contrib/60-velmora.rules";
    }
    return {};
#endif
}

// Why an open of a character device failed although the library could not say more than
// 0x30: a device that is no terminal (such as /dev/null) is no serial port.
std::string OpenProblem(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return {};
#else
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == EBUSY) return path + " is busy: another program holds it";
        return {};
    }
    const bool terminal = isatty(fd) != 0;
    close(fd);
    if (!terminal)
        return path + " is not a serial device: give the reader's device, e.g. /dev/ttyUSB0";
    return {};
#endif
}

#ifndef _WIN32
// What a TCP peer that gave no byte to the identification did: closed the connection at
// once, or kept it open in silence. A second, short connection tells.
TcpPeerProbe ProbeTcpPeer(const std::string& host, int port,
                          const std::vector<unsigned char>& request) {
    TcpPeerProbe probe;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return probe;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &peer.sin_addr) == 1 &&
        connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        if (!request.empty()) {
            [[maybe_unused]] const ssize_t sent = send(fd, request.data(), request.size(), 0);
        }
        pollfd wait{fd, POLLIN, 0};
        unsigned char bytes[64];
        if (poll(&wait, 1, 500) > 0) {
            const ssize_t got = recv(fd, bytes, sizeof bytes, 0);
            if (got == 0) probe.closed = true;
            if (got > 0) probe.bytes.assign(bytes, bytes + got);
        }
    }
    close(fd);
    return probe;
}

std::string TcpPeerSilence(const std::string& host, int port) {
    return ProbeTcpPeer(host, port, {}).closed ? "the connection was closed by the peer" : "";
}
#endif

void ThrowSilentTcpPeer(const std::string& where, const std::string& closed, int result) {
    if (!closed.empty()) {
        throw Failure("cannot open " + where + ": " + closed +
                          " (0x30): is this the reader's port? is another program connected to "
                          "it?",
                      result, std::nullopt);
    }
    throw Failure("no reader answered on " + where +
                      " (0x30): check the port, that it is the reader's, and --address",
                  result, std::nullopt);
}

void ThrowTcpUnreachable(const std::string& where, int result) {
    throw Failure("cannot connect to " + where +
                      " within 1 s (0x30): check the address, the port and the network",
                  result, std::nullopt);
}

void ThrowNoSerialReader(const std::string& path, int baud, unsigned address, int result) {
    throw Failure("no reader answered on " + path + " at " + std::to_string(baud) +
                      " baud, address " + HexByte(address) +
                      " (0x30): check the cable and power, --baud and --address",
                  result, std::nullopt);
}

void ThrowNoUsbReader(bool exchanged) {
    if (!exchanged) {
        throw Failure(
            "no USB reader found (0x30): the library reaches USB readers through a USB driver, "
            "and this system has none; use the reader's serial port (--port) instead");
    }
    throw Failure("no reader answered on USB (0x30): unplug and replug the reader");
}

}  // namespace velmora::tool
