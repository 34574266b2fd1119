/*
 * Accepts TCP connections and runs them on one I/O thread, sharing hub_ among them. Listen binds
 * the socket and fixes the connection bound, then Run queues the first accept and starts the
 * thread; from there Accept and OnAccept call each other in turn until the acceptor closes. Stop
 * closes everything on that same thread, joins it and then stops the workers. Exchange puts the
 * same reader, handler and writer to work on a string, without a socket.
 */
#include "gateway/http/server.h"

#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <future>
#include <stdexcept>

#include "gateway/http/response_writer.h"

namespace velmora::gateway::http {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {
// A server holds a descriptor per connection: takes what the hard limit allows, and keeps
// the connections some way below it (the readers, files and the MQTT link need theirs).
std::size_t OpenFileRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    // A limit of 1024 leaves room for 896 connections; at 256 or below the answer is a flat 128,
    // which also keeps the subtraction from wrapping.
    return limit.rlim_cur > 256 ? static_cast<std::size_t>(limit.rlim_cur) - 128 : 128;
}
}  // namespace

// hub_ refers to the members io_, limits_ and workers_, not to the parameters, so it stays valid
// as long as the server does.
Server::Server(Limits limits, std::function<Response(Request&)> handle,
               std::function<Response(int, const std::string&)> refuse)
    : limits_(limits),
      workers_(limits_.worker_threads),
      hub_{io_, limits_, workers_, std::move(handle), std::move(refuse), {}, {}, {}},
      acceptor_(io_),
      accept_pause_(io_),
      max_connections_(limits_.max_connections) {}

Server::~Server() {
    Stop();
}

int Server::Listen(const std::string& host, int port) {
    // An IPv6 address gets brackets in messages, as in "[::1]:8080", to set its colons apart from
    // the port's.
    const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                              ":" + std::to_string(port);
    error_code error;
    tcp::resolver resolver(io_);
    const auto found =
        resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, error);
    if (error || found.empty()) {
        throw std::runtime_error("cannot listen on " + where + ": " + host +
                                 " is not an address of this machine");
    }
    const tcp::endpoint endpoint = found.begin()->endpoint();
    acceptor_.open(endpoint.protocol(), error);
    // Each step runs only if the ones before it succeeded, so error still holds the first failure
    // when it is examined. reuse_address lets a restarted server bind while old connections linger
    // in TIME_WAIT.
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (error == asio::error::address_in_use) {
        acceptor_.close();
        throw std::runtime_error("cannot listen on " + where +
                                 ": address in use (is another server running there?)");
    }
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        acceptor_.close();
        throw std::runtime_error("cannot listen on " + where + ": " + error.message());
    }
    // With the default of 4096 and an open-file limit fixed at 1024, the bound becomes 896.
    max_connections_ = std::min(limits_.max_connections, OpenFileRoom());
    // Read back from the socket, so port 0 returns the port the system picked.
    return acceptor_.local_endpoint().port();
}

void Server::Run() {
    // Queued before the thread starts, because io_.run() returns at once when it has no work.
    Accept();
    thread_ = std::thread([this] { io_.run(); });
}

void Server::Accept() {
    acceptor_.async_accept([this](const error_code& error, tcp::socket socket) {
        OnAccept(error, std::move(socket));
    });
}

void Server::OnAccept(const error_code& error, tcp::socket socket) {
    // Ends the accept chain: closing the acceptor aborts the pending accept, and one that had
    // already completed is caught by the is_open check.
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (error) {
        // Out of descriptors, most likely: try again shortly rather than spin.
        accept_pause_.expires_after(std::chrono::milliseconds(50));
        accept_pause_.async_wait([this](const error_code& failed) {
            // CloseAll cancels this timer, which arrives here as an error and so starts no new
            // accept.
            if (!failed) Accept();
        });
        return;
    }
    error_code ignored;
    const tcp::endpoint peer = socket.remote_endpoint(ignored);
    const std::string client = peer.address().to_string(ignored);
    // Creates a zero count for a new client. It is a reference into the map, so the increment
    // below counts the connection directly.
    std::size_t& from_client = hub_.per_client[client];
    if (hub_.open.size() >= max_connections_ || from_client >= limits_.max_connections_per_client) {
        // Removes the zero entry just created, so that refused addresses do not pile up in the
        // map.
        if (from_client == 0) hub_.per_client.erase(client);
        socket.close(ignored);  // refused: the client may try again later
    } else {
        ++from_client;
        auto connection = std::make_shared<Connection>(std::move(socket), hub_, client);
        // The map holds weak pointers and so does not keep a connection alive.
        hub_.open.emplace(connection.get(), connection);
        connection->Start();
    }
    Accept();
}

void Server::CloseAll() {
    error_code ignored;
    acceptor_.close(ignored);
    accept_pause_.cancel();
    // Works on a copy, so the loop stays valid if closing a connection changes hub_.open.
    auto open = hub_.open;
    for (auto& [raw, weak] : open) {
        if (auto connection = weak.lock()) connection->Close();
    }
}

void Server::Stop() {
    // Makes a repeated call harmless, such as the destructor's after an explicit Stop.
    if (stopped_) return;
    stopped_ = true;
    if (thread_.joinable()) {
        std::promise<void> closed;
        // The hub belongs to the I/O thread, so the closing is posted there. The promise is
        // captured by reference and stays alive until after the join.
        asio::post(io_, [this, &closed] {
            CloseAll();
            closed.set_value();
        });
        // Bounds the wait if the I/O thread is busy; io_.stop() then ends its loop after the
        // handler in progress.
        closed.get_future().wait_for(std::chrono::seconds(5));
        io_.stop();
        thread_.join();
    } else {
        // Run was never called, so no other thread is using the hub.
        CloseAll();
    }
    workers_.Stop();
}

// Answers the requests in the input one after another on the caller's thread, and returns what was
// written once the input runs out, a request fails, a stream begins or keep-alive ends.
std::string Server::Exchange(std::string_view input) {
    RequestReader reader(limits_);
    std::string out;
    RequestReader::State state = reader.Feed(input);
    for (;;) {
        switch (state) {
            case RequestReader::State::NeedMore:
                return out;
            case RequestReader::State::Continue:
                out += ContinueBytes();
                // An empty Feed goes on with bytes already buffered, here the body and further
                // down the next request.
                state = reader.Feed({});
                continue;
            case RequestReader::State::Failed:
                out += ResponseBytes(hub_.refuse(reader.failure().status, reader.failure().detail),
                                     {reader.version() == 10 ? 10 : 11, false, false});
                return out;
            case RequestReader::State::Complete: {
                Request request = reader.Take();
                request.remote_addr = "127.0.0.1";
                // Built after Take, which sets version and keep_alive, and before the handler,
                // which gets the request by mutable reference.
                const Framing framing{reader.version() == 10 ? 10 : 11, reader.keep_alive(),
                                      request.method == "HEAD"};
                Response response;
                try {
                    response = hub_.handle(request);
                } catch (...) {
                    response = hub_.refuse(500, "the gateway failed to answer");
                }
                out += ResponseBytes(response, framing);
                if (response.stream) {
                    std::string text;
                    // A stream is polled once, for its first piece only, and no end marker
                    // follows.
                    response.stream->Poll(text, limits_.stream_piece_bytes);
                    out += StreamChunk(text, framing);
                    return out;
                }
                if (!framing.keep_alive) return out;
                state = reader.Feed({});
                continue;
            }
        }
    }
}

}  // namespace velmora::gateway::http
