// The LLRP endpoint on a TCP port: it serves one client at a time, turns away a second one
// with the connection event the standard prescribes, and serves the next client once the
// first has gone. Loopback by default. POSIX builds only (net/posix).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "llrp/endpoint.h"

namespace velmora::llrp {

namespace net {
class Listener;
}

// The wall clock and a monotonic clock, from std::chrono.
class SystemClock : public Clock {
  public:
    std::uint64_t SteadyMs() override;
    std::uint64_t UtcMicros() override;
};

// "127.0.0.1:5084", "[::1]:5084", "localhost:5084", ":5084" (loopback), "5084": the host and
// the port, or an error text.
struct ListenAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5084;
};
std::optional<ListenAddress> ParseListenAddress(const std::string& text, std::string& error);

class Server {
  public:
    // What the server tells about itself: "listening on ...", "client ... connected", ...
    using Log = std::function<void(const std::string&)>;

    Server(ReaderPort& reader, Clock& clock, Log log = {});
    ~Server();

    bool Listen(const ListenAddress& address, std::string& error);
    std::uint16_t port() const;
    // Serves until `stop` is set (checked at least every 200 ms).
    void Serve(const std::atomic<bool>& stop);

  private:
    Endpoint endpoint_;
    Clock& clock_;
    Log log_;
    std::unique_ptr<net::Listener> listener_;
};

// A server on a thread of its own, for a host that serves several readers at once (the
// gateway: one endpoint per reader its configuration gives an LLRP address). It listens when
// made (std::runtime_error when it cannot) and stops when destroyed.
class ServerThread {
  public:
    ServerThread(ReaderPort& reader, Clock& clock, const ListenAddress& address,
                 Server::Log log = {});
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    std::uint16_t port() const { return server_.port(); }

  private:
    Server server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmora::llrp
