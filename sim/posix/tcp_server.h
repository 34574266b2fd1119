// Serves a simulated reader over TCP (on the loopback address unless told otherwise), to one or
// several clients at once (each with its own request parser, all sharing the one reader).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/simulated_reader.h"

namespace velmora::sim::posix {

class TcpServer {
  public:
    explicit TcpServer(std::shared_ptr<SimulatedReader> reader);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on `address`:`port` (a dotted IPv4 address, loopback by default; port 0: an
    // ephemeral port) and serves on background threads; returns the bound port. Throws
    // std::runtime_error when it cannot listen. With wire speed the answers go at
    // ReaderOptions::wire_baud, or at the rate of the reader's own baud setting.
    std::uint16_t Start(std::uint16_t port = 0, const std::string& address = "127.0.0.1");
    void Stop();

    std::uint16_t port() const { return port_; }
    std::size_t connections_accepted() const { return accepted_.load(); }

  private:
    void AcceptLoop();

    std::shared_ptr<SimulatedReader> reader_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> accepted_{0};
    std::thread acceptor_;
    std::mutex sessions_mutex_;
    std::vector<std::thread> sessions_;
};

}  // namespace velmora::sim::posix
