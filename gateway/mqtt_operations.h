// The HTTP API's operations for requests that come over MQTT (--mqtt-commands). Each request is
// handed to this gateway's own HTTP server as a request of its own (with the token), so that
// it goes through exactly the guards, routes, checks and error answers of a request over HTTP.
#pragma once

#include <string>

#include "gateway/http_server.h"
#include "gateway/mqtt/command_handler.h"

namespace velmora::gateway {

class HttpOperations : public mqtt::CommandHandler {
  public:
    // server: the gateway's HTTP server; token: its Bearer token, empty when it has none.
    HttpOperations(HttpServer& server, std::string token);

    // operation: readers, reader, settings, inventory-start, inventory-stop, tags, read, write,
    // write-epc, lock, kill. body: the HTTP body plus "reader" (the reader's name) for the
    // operations of one reader; for "tags", the query parameters (epc, reader,
    // seen_within_ms, present).
    mqtt::CommandReply Run(const std::string& operation, const std::string& body) override;

  private:
    HttpServer& server_;
    std::string token_;
};

}  // namespace velmora::gateway
