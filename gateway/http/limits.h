// What one client may hold of the HTTP server: connections, time and bytes.
#pragma once

#include <chrono>
#include <cstddef>

namespace velmora::gateway::http {

struct Limits {
    // A request's head and body must have come whole this long after its first byte (or,
    // for a connection's first request, after the connect).
    std::chrono::milliseconds request_deadline{10000};
    // A keep-alive connection that sends no next request is closed after this.
    std::chrono::milliseconds idle_timeout{30000};
    // An answer (or one piece of an event stream) the client does not take this long
    // closes the connection.
    std::chrono::milliseconds write_timeout{10000};
    std::size_t max_head_bytes = std::size_t{16} * 1024;
    std::size_t max_body_bytes = std::size_t{64} * 1024;
    std::size_t max_connections = 4096;  // all clients (also held below the open-file limit)
    std::size_t max_connections_per_client = 64;  // from one address
    std::size_t max_idle_connections = 256;       // keep-alive connections between requests
    std::size_t worker_threads = 16;              // route handlers (reader calls may take seconds)
    // How often an event stream looks for news it was not woken for (summaries, keep-alive).
    std::chrono::milliseconds stream_poll{50};
    // The most of an event stream one write carries (what is pending beyond it follows as
    // soon as the client has taken this): bounds what a slow client holds in the gateway.
    std::size_t stream_piece_bytes = std::size_t{512} * 1024;
};

}  // namespace velmora::gateway::http
