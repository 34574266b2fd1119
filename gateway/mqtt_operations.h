// The HTTP API's operations for requests that come over MQTT (--mqtt-commands). Each request is
// sent to this gateway's own HTTP server on this machine, with its token, so that it goes
// through exactly the routes, checks, limits and error answers of a request over HTTP.
#pragma once

#include <string>

#include "gateway/mqtt/command_handler.h"

namespace velmora::gateway {

class HttpOperations : public mqtt::CommandHandler {
  public:
    // host, port: where the gateway's HTTP server listens (an any-address is reached through
    // loopback); token: its Bearer token, empty when it has none.
    HttpOperations(std::string host, int port, std::string token);

    // operation: readers, reader, settings, inventory-start, inventory-stop, tags, read, write,
    // write-epc, lock, kill. body: the HTTP body plus "reader" (the reader's name) for the
    // operations of one reader; for "tags", the query parameters (epc, reader,
    // seen_within_ms, present).
    mqtt::CommandReply Run(const std::string& operation, const std::string& body) override;

  private:
    std::string host_;
    int port_;
    std::string token_;
};

}  // namespace velmora::gateway
