/*
 * Speaks HTTP/1.x over plain IPv4 sockets on loopback, so a test decides each byte that goes out.
 * The steps are connect, send, then read; RawRequest chains them and closes the socket, while a
 * caller of the separate steps owns the descriptor and closes it. A failed connection is thrown,
 * but a missing or cut-off answer comes back as a value. Reads wait in poll() against a
 * steady-clock deadline, so a silent server cannot hang a test.
 */
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

namespace velmora::gateway::testing {

int ConnectLoopback(int port, const std::string& from) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) throw std::runtime_error("socket() failed");
    if (!from.empty()) {
        // The port stays 0, so the system picks a free one and just the source address is fixed.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(socket);
            throw std::runtime_error("cannot bind to " + from);
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    return socket;
}

void SendAll(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error; without it SIGPIPE
        // would end the test process.
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;  // the server closed: the answer may still be there to read
        sent += static_cast<std::size_t>(n);
    }
}

namespace {
// Reads what is there, waiting up to the deadline; false at the end of the stream or time.
bool ReadSome(int socket, std::string& into, std::chrono::steady_clock::time_point deadline) {
    // The time left is worked out again on each call, so an answer that trickles in shares one
    // limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{socket, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[16384];
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}
}  // namespace

RawAnswer ReadAnswer(int socket, int limit_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    std::string data;
    std::size_t head_end = std::string::npos;
    // The blank line may be split between two reads, so the whole buffer is searched again after
    // each.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadSome(socket, data, deadline)) return {};
    }
    RawAnswer answer;
    const std::string head = data.substr(0, head_end);
    // "HTTP/1.1 200" is 12 characters: the status digits are at 9 to 11.
    if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12) return {};
    answer.status = std::stoi(head.substr(9, 3));
    std::size_t line_start = head.find("\r\n");
    while (line_start != std::string::npos && line_start + 2 < head.size()) {
        const std::size_t next = head.find("\r\n", line_start + 2);
        // On the last line `next` is npos; the count is then huge and substr clips it to the end
        // of the head.
        const std::string line = head.substr(line_start + 2, next - line_start - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        line_start = next;
    }
    const std::size_t length = answer.headers.count("content-length") != 0
                                   ? std::stoul(answer.headers["content-length"])
                                   : 0;
    // The first body bytes often arrive together with the head; + 4 skips the CRLFCRLF.
    answer.body = data.substr(head_end + 4);
    while (answer.body.size() < length) {
        // On a timeout or an early close the status, the headers and the partial body are still
        // returned.
        if (!ReadSome(socket, answer.body, deadline)) break;
    }
    return answer;
}

RawAnswer RawRequest(int port, const std::string& bytes, int limit_ms) {
    const int socket = ConnectLoopback(port);
    SendAll(socket, bytes);
    RawAnswer answer = ReadAnswer(socket, limit_ms);
    ::close(socket);
    return answer;
}

bool ClosedByPeer(int socket, int limit_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{socket, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        // Bytes that arrive before the close are dropped; a reset connection (-1) counts as
        // closed, like an orderly end (0).
        if (n <= 0) return true;
    }
}

}  // namespace velmora::gateway::testing
