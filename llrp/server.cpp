/*
 * Runs the endpoint over TCP for one client at a time. Serve is a single loop that waits for
 * socket events, feeds received bytes to the endpoint, lets it work, and moves its output through
 * an Outbox to the client. Connection, endpoint session and Outbox belong together: they start
 * with an admitted client and are reset together when it is dropped. Listen must succeed before
 * Serve, which uses the listener without a test. ServerThread keeps that order and runs the loop
 * on its own thread.
 */
#include "llrp/server.h"

#include <array>
#include <chrono>
#include <deque>
#include <span>
#include <stdexcept>
#include <utility>

#include "llrp/net/socket.h"

namespace velmora::llrp {
namespace {

constexpr std::uint64_t kSendTimeoutMs = 5000;  // a client that takes nothing for this long
constexpr std::uint64_t kStopCheckMs = 200;

// What the endpoint gave out and the client's socket has not taken yet, and when the socket
// last took a byte.
class Outbox {
  public:
    explicit Outbox(Clock& clock) : clock_(clock) {}

    bool empty() const { return unsent_.empty(); }
    std::size_t size() const { return unsent_.size(); }
    void Add(Endpoint::Bytes message) {
        // The stall timer starts when something begins to wait. Otherwise the idle time before
        // this message would count, and a client quiet for a minute could look stalled at once.
        if (unsent_.empty()) progress_ms_ = clock_.SteadyMs();
        unsent_.push_back(std::move(message));
    }
    // Hands the socket what it takes now; false when the connection failed.
    bool Push(net::Connection& client) {
        while (!unsent_.empty()) {
            const Endpoint::Bytes& front = unsent_.front();
            // The socket may take part of a message. If it takes 60 of 100 bytes, offset_ becomes
            // 60 and the next call offers the remaining 40.
            const long n = client.SendSome(std::span(front).subspan(offset_));
            if (n < 0) return false;
            if (n == 0) return true;
            progress_ms_ = clock_.SteadyMs();
            offset_ += static_cast<std::size_t>(n);
            if (offset_ == front.size()) {
                unsent_.pop_front();
                offset_ = 0;
            }
        }
        return true;
    }
    // Something waits and the socket has taken nothing of it for kSendTimeoutMs.
    bool Stalled() const {
        return !unsent_.empty() && clock_.SteadyMs() - progress_ms_ >= kSendTimeoutMs;
    }
    void Clear() {
        unsent_.clear();
        // A leftover offset would cut the head off the next client's first message.
        offset_ = 0;
    }

  private:
    Clock& clock_;
    std::deque<Endpoint::Bytes> unsent_;
    std::size_t offset_ = 0;  // of the front message, sent already
    std::uint64_t progress_ms_ = 0;
};

}  // namespace

std::uint64_t SystemClock::SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::uint64_t SystemClock::UtcMicros() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

std::optional<ListenAddress> ParseListenAddress(const std::string& text, std::string& error) {
    ListenAddress address;
    std::string port = text;
    // Splitting at the last colon leaves the colons of a bracketed IPv6 host alone: "[::1]:5084"
    // gives host "::1" and port 5084. Without a colon the whole text is the port, and without a
    // host the default stays.
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        std::string host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (!host.empty()) address.host = host;
    }
    // The length and digit tests run before std::stoul, so it gets one to five digits and cannot
    // throw. Port 0 passes.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) > 65535) {
        error = "'" + text + "' is not HOST:PORT (for example 127.0.0.1:5084)";
        return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(std::stoul(port));
    return address;
}

Server::Server(ReaderPort& reader, Clock& clock, Log log)
    : endpoint_(reader, clock), clock_(clock), log_(std::move(log)) {}

// Defined here because the header just declares net::Listener, and destroying the unique_ptr needs
// the complete type.
Server::~Server() = default;

bool Server::Listen(const ListenAddress& address, std::string& error) {
    listener_ = net::Listener::Open(address.host, address.port, error);
    return listener_ != nullptr;
}

std::uint16_t Server::port() const {
    return listener_ ? listener_->port() : 0;
}

void Server::Serve(const std::atomic<bool>& stop) {
    std::unique_ptr<net::Connection> client;
    std::array<std::uint8_t, 16384> buffer{};
    Outbox outbox(clock_);
    const auto say = [&](const std::string& line) {
        if (log_) log_(line);
    };
    // The log line needs the peer's name, so it comes before the reset. Clearing the Outbox keeps
    // unsent bytes from reaching the next client. Afterwards client is null, so callers must leave
    // the pass.
    const auto drop = [&](const std::string& why) {
        say("client " + client->peer() + " " + why);
        endpoint_.Close();
        client.reset();
        outbox.Clear();
    };
    // One client at a time: a newcomer while one is connected hears why, then the line closes.
    const auto admit = [&] {
        auto incoming = listener_->Accept();
        if (!incoming) return;
        if (client) {
            incoming->Send(Endpoint::Refusal(clock_), 1000);
            say("client " + incoming->peer() + " turned away: " + client->peer() + " is connected");
            return;
        }
        client = std::move(incoming);
        endpoint_.Open();
        say("client " + client->peer() + " connected");
    };
    while (!stop.load()) {
        const std::uint64_t wait = client ? endpoint_.WaitMs(kStopCheckMs) : kStopCheckMs;
        // Writability is of interest while output waits; an idle socket is usually writable and
        // would wake the loop again and again.
        const bool writing = client && !outbox.empty();
        const auto ready = listener_->Wait(client.get(), static_cast<int>(wait), writing);
        if (ready.listener) admit();
        if (!client) continue;
        if (ready.client) {
            const long n = client->Receive(buffer);
            // 0 is an orderly close and -1 a failure. Other negative results carry no data, and
            // the pass goes on.
            if (n == 0 || n == -1) {
                drop(n == 0 ? "closed the connection" : "connection failed");
                continue;
            }
            if (n > 0) endpoint_.Receive(std::span(buffer.data(), static_cast<std::size_t>(n)));
        }
        // A client slow to take its reports keeps them in the endpoint's report buffer, not in
        // a queue here without end.
        endpoint_.SetBacklog(outbox.size());
        endpoint_.Work();
        if (const std::string why = endpoint_.Overdue(); !why.empty()) {
            drop(why + "; connection dropped, the slot is free");
            continue;
        }
        for (Endpoint::Bytes& message : endpoint_.TakeOutput())
            outbox.Add(std::move(message));
        if (!outbox.Push(*client)) {
            drop("connection failed");
            continue;
        }
        // Tested after Push, so bytes taken in this pass count as progress.
        if (outbox.Stalled()) {
            drop("took nothing for " + std::to_string(kSendTimeoutMs / 1000) +
                 " s; connection dropped");
            continue;
        }
        // A closing endpoint keeps its connection until the Outbox is empty, so that its last
        // message still goes out.
        if (endpoint_.closing() && outbox.empty()) drop("connection closed");
    }
    if (client) drop("connection closed: the endpoint stops");
}

ServerThread::ServerThread(ReaderPort& reader, Clock& clock, const ListenAddress& address,
                           Server::Log log)
    : server_(reader, clock, std::move(log)) {
    std::string error;
    // Listening happens on the caller's thread, so a failure reaches the caller as an exception,
    // before any thread exists.
    if (!server_.Listen(address, error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { server_.Serve(stop_); });
}

ServerThread::~ServerThread() {
    // The flag must be set before the join, or Serve would not return and the join would block.
    stop_ = true;
    thread_.join();
}

}  // namespace velmora::llrp
