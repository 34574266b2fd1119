// The gateway's HTTP side: the API under /api/v1, the event stream, /metrics and the web
// console at /. One instance serves one Gateway.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/gateway.h"
#include "gateway/history/api.h"
#include "gateway/http/limits.h"
#include "gateway/http/message.h"

namespace velmora::gateway {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 8080;    // 0: any free port
    std::string token;  // empty: no authentication (loopback only)
    std::size_t max_event_clients = 32;
    std::vector<std::string> allowed_origins;
    bool log_requests = false;               // every request on stderr (failures are always logged)
    history::QueryStore* history = nullptr;  // the read history the API answers from, if any
    http::Limits limits;                     // connections, deadlines, threads, head and body bytes
};

class HttpServer {
  public:
    // Throws std::runtime_error when the options are unsafe (a listen address other than
    // loopback without a token).
    HttpServer(Gateway& gateway, HttpOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and serves on a thread of its own; returns the port. Throws when it cannot bind
    // (saying "address in use" when something listens there already).
    int Start();
    void Stop();

    // The bytes the server answers `bytes` with, as if a client had sent them: the parsing,
    // guards and routes of a connection without a socket (tests and the fuzz target).
    std::string Exchange(std::string_view bytes);
    // One request handled as if it had come over a connection (the guards too): the
    // operations that come over MQTT.
    http::Response Answer(http::Request& request);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::gateway
