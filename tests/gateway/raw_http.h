// A client that sends exactly the bytes a test gives (malformed requests, invalid UTF-8,
// framing tricks) and reads the one answer back: what an HTTP library would refuse to send.
#pragma once

#include <map>
#include <string>

namespace velmora::gateway::testing {

struct RawAnswer {
    int status = 0;  // 0: no answer (closed, or nothing within the time)
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// A TCP connection to 127.0.0.1:port from `from` (any 127.x.y.z address; "" for the
// default). Throws std::runtime_error when it cannot connect.
int ConnectLoopback(int port, const std::string& from = "");
// Sends `bytes` in full.
void SendAll(int socket, const std::string& bytes);
// Reads one answer (its head and its Content-Length body) within `limit_ms`.
RawAnswer ReadAnswer(int socket, int limit_ms = 5000);
// Connects, sends, reads one answer, closes.
RawAnswer RawRequest(int port, const std::string& bytes, int limit_ms = 5000);
// True when the peer closed the connection within `limit_ms` (reads to its end).
bool ClosedByPeer(int socket, int limit_ms);

}  // namespace velmora::gateway::testing
