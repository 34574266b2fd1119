// A reader played on a loopback TCP port by a thread of the test, with Windows Sockets.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <thread>

#include "tests/support/frames.h"

namespace velmora::testing {

// A socket bound to a free loopback port. Listen() accepts one connection and answers each
// request with an identification answer of address 0x05; Silent() accepts and never answers.
class LoopbackReader {
  public:
    // `below` > 0: a free port from 15000 up to below that number (ReadActiveModeData reads
    // TCP handles below 20000 only); otherwise any free port.
    explicit LoopbackReader(int below = 0) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int port = below > 0 ? 15000 : 0; port == 0 || port < below; ++port) {
            address.sin_port = htons(static_cast<u_short>(port));
            if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
            if (port == 0) break;
        }
        int size = sizeof address;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackReader() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        closesocket(socket_);
    }
    LoopbackReader(const LoopbackReader&) = delete;
    LoopbackReader& operator=(const LoopbackReader&) = delete;

    int port() const { return port_; }
    // `answer` false: never answer. `late_copy`: send every answer a second time, 50 ms
    // later, as a reader would that answered once more after the exchange had ended.
    void Listen(bool answer = true, bool late_copy = false) {
        listen(socket_, 1);
        server_ = std::thread([this, answer, late_copy] { Serve(answer, late_copy); });
    }
    std::atomic<int> requests{0};

  private:
    bool Readable(SOCKET socket) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket, &set);
        timeval limit{0, 50000};
        return select(0, &set, nullptr, nullptr, &limit) == 1;
    }
    void Serve(bool answer, bool late_copy) {
        while (!stop_ && !Readable(socket_)) {
        }
        if (stop_) return;
        const SOCKET peer = accept(socket_, nullptr, nullptr);
        if (peer == INVALID_SOCKET) return;
        const Bytes reply = Response(0x05, 0x21, 0, {1, 2, 3, 4, 5, 6, 7, 20, 9, 10, 11, 12});
        char bytes[256];
        while (!stop_) {
            if (!Readable(peer)) continue;
            const int n = recv(peer, bytes, sizeof bytes, 0);
            if (n <= 0) break;
            ++requests;
            if (!answer) continue;
            send(peer, reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size()),
                 0);
            if (late_copy) {
                Sleep(50);
                send(peer, reinterpret_cast<const char*>(reply.data()),
                     static_cast<int>(reply.size()), 0);
            }
        }
        closesocket(peer);
    }

    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

}  // namespace velmora::testing
