// A plain LLRP client over a socket on loopback (POSIX or Windows Sockets), for the server test and
// the throughput measurement: send messages, take whole ones as they come.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/llrp/codec.h"

namespace velmora::llrp::testing {

class Client {
  public:
    explicit Client(std::uint16_t port);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    bool Send(const std::vector<std::uint8_t>& bytes);
    bool Send(const Element& message, std::uint32_t id) { return Send(EncodeMessage(message, id)); }
    // The next whole message, or nothing when the server closed or `timeout_ms` passed.
    std::optional<Decoded> Next(int timeout_ms = 3000);
    // The Status of the ConnectionAttemptEvent that should come next (0xFFFF when none).
    std::uint16_t ConnectionStatus();

  private:
#ifdef _WIN32
    std::uintptr_t handle_;  // a SOCKET
#else
    int handle_;
#endif
    bool connected_ = false;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace velmora::llrp::testing
