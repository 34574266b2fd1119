#include "llrp/server.h"

#include <array>
#include <chrono>
#include <deque>
#include <stdexcept>

#include "llrp/net/socket.h"

namespace velmora::llrp {
namespace {

constexpr std::uint64_t kSendTimeoutMs = 5000;  // a client that takes nothing for this long
constexpr std::uint64_t kStopCheckMs = 200;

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
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        std::string host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (!host.empty()) address.host = host;
    }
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
    // What the endpoint gave out and the client's socket has not taken yet (the front's
    // first `offset` bytes are sent), and when it last took a byte.
    std::deque<Endpoint::Bytes> unsent;
    std::size_t offset = 0;
    std::uint64_t progress_ms = 0;
    const auto say = [&](const std::string& line) {
        if (log_) log_(line);
    };
    const auto drop = [&](const std::string& why) {
        say("client " + client->peer() + " " + why);
        endpoint_.Close();
        client.reset();
        unsent.clear();
        offset = 0;
    };
    // Hands the socket what it takes now; false when the connection failed.
    const auto push = [&] {
        while (!unsent.empty()) {
            const Endpoint::Bytes& front = unsent.front();
            const long n = client->SendSome(std::span(front).subspan(offset));
            if (n < 0) return false;
            if (n == 0) return true;
            progress_ms = clock_.SteadyMs();
            offset += static_cast<std::size_t>(n);
            if (offset == front.size()) {
                unsent.pop_front();
                offset = 0;
            }
        }
        return true;
    };
    while (!stop.load()) {
        const std::uint64_t wait = client ? endpoint_.WaitMs(kStopCheckMs) : kStopCheckMs;
        const bool writing = client && !unsent.empty();
        const auto ready = listener_->Wait(client.get(), static_cast<int>(wait), writing);
        if (ready.listener) {
            auto incoming = listener_->Accept();
            if (incoming && client) {
                // One client at a time: the newcomer hears why, then the line closes.
                incoming->Send(Endpoint::Refusal(clock_), 1000);
                say("client " + incoming->peer() + " turned away: " + client->peer() +
                    " is connected");
            } else if (incoming) {
                client = std::move(incoming);
                endpoint_.Open();
                say("client " + client->peer() + " connected");
            }
        }
        if (!client) continue;
        if (ready.client) {
            const long n = client->Receive(buffer);
            if (n == 0 || n == -1) {
                drop(n == 0 ? "closed the connection" : "connection failed");
                continue;
            }
            if (n > 0) endpoint_.Receive(std::span(buffer.data(), static_cast<std::size_t>(n)));
        }
        // A client slow to take its reports keeps them in the endpoint's report buffer, not in
        // a queue here without end.
        endpoint_.SetBacklog(unsent.size());
        endpoint_.Work();
        if (const std::string why = endpoint_.Overdue(); !why.empty()) {
            drop(why + "; connection dropped, the slot is free");
            continue;
        }
        for (Endpoint::Bytes& message : endpoint_.TakeOutput()) {
            if (unsent.empty()) progress_ms = clock_.SteadyMs();
            unsent.push_back(std::move(message));
        }
        if (!push()) {
            drop("connection failed");
            continue;
        }
        if (!unsent.empty() && clock_.SteadyMs() - progress_ms >= kSendTimeoutMs) {
            drop("took nothing for " + std::to_string(kSendTimeoutMs / 1000) +
                 " s; connection dropped");
            continue;
        }
        if (endpoint_.closing() && unsent.empty()) drop("connection closed");
    }
    if (client) drop("connection closed: the endpoint stops");
}

ServerThread::ServerThread(ReaderPort& reader, Clock& clock, const ListenAddress& address,
                           Server::Log log)
    : server_(reader, clock, std::move(log)) {
    std::string error;
    if (!server_.Listen(address, error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { server_.Serve(stop_); });
}

ServerThread::~ServerThread() {
    stop_ = true;
    thread_.join();
}

}  // namespace velmora::llrp
