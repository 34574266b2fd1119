// The HTTP/1.1 server under the gateway: one I/O thread for every connection (Boost.Asio),
// the route handlers on a small worker pool, and the bounds of Limits on what a client may
// hold. It knows nothing of routes: `handle` answers each request.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "gateway/http/connection.h"
#include "gateway/http/limits.h"
#include "gateway/http/message.h"
#include "gateway/http/worker_pool.h"

namespace velmora::gateway::http {

class Server {
  public:
    // `handle` must not throw (what it throws anyway becomes a plain 500); `refuse` makes
    // the answer for a request the server itself refuses (malformed, too large).
    Server(Limits limits, std::function<Response(Request&)> handle,
           std::function<Response(int status, const std::string& detail)> refuse);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; returns the port. Throws std::runtime_error saying why it cannot
    // (the address is in use, or is not one of this machine's).
    int Listen(const std::string& host, int port);
    // Serves on threads of its own until Stop.
    void Run();
    // Closes every connection and joins the threads.
    void Stop();

    // The bytes a connection answers `input` with, as if a client had sent it and then
    // waited: the same parsing, bounds and handling, with no socket (tests, the fuzz target).
    // An event stream gives its head and its first piece.
    std::string Exchange(std::string_view input);

  private:
    void Accept();
    void OnAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);
    void CloseAll();

    Limits limits_;
    boost::asio::io_context io_;
    WorkerPool workers_;
    Hub hub_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer accept_pause_;
    std::size_t max_connections_;
    std::thread thread_;
    bool stopped_ = false;
};

}  // namespace velmora::gateway::http
