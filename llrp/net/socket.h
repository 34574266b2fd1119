// The endpoint's TCP sockets: one listening socket and the client connections it accepts.
// The only part of the LLRP endpoint that touches the OS (net/posix/ and net/win32/ implement
// it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velmora::llrp::net {

// The OS's socket: a descriptor on POSIX, a SOCKET (pointer-sized) on Windows.
#ifdef _WIN32
using Handle = std::uintptr_t;
#else
using Handle = int;
#endif

class Connection {
  public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends all of `bytes`, waiting at most `timeout_ms` for the peer to take them.
    bool Send(std::span<const std::uint8_t> bytes, int timeout_ms);
    // Sends what the connection takes now, without waiting: the bytes taken (0: none now),
    // -1 when the connection failed.
    long SendSome(std::span<const std::uint8_t> bytes);
    // Whatever has arrived, into `buffer`: the count, 0 when the peer closed, -1 on an error,
    // -2 when nothing has arrived yet.
    long Receive(std::span<std::uint8_t> buffer);
    const std::string& peer() const { return peer_; }

  private:
    friend class Listener;
    Connection(Handle handle, std::string peer);
    Handle handle_;
    std::string peer_;
};

class Listener {
  public:
    // Listens on `host` (an address or a name; "127.0.0.1", "::1", "0.0.0.0") and `port` (0:
    // any free one). On failure nothing, and `error` says why.
    static std::unique_ptr<Listener> Open(const std::string& host, std::uint16_t port,
                                          std::string& error);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t port() const { return port_; }
    std::unique_ptr<Connection> Accept();

    struct Ready {
        bool listener = false;
        bool client = false;
        bool writable = false;  // with `writing`: `client` takes bytes again
    };
    // Waits at most `timeout_ms` for a new connection or for bytes (or a close) on `client`,
    // and with `writing` for room to send on it.
    Ready Wait(Connection* client, int timeout_ms, bool writing = false);

  private:
    Listener(Handle handle, std::uint16_t port) : handle_(handle), port_(port) {}
    Handle handle_;
    std::uint16_t port_;
};

}  // namespace velmora::llrp::net
