// The MQTT output of `velmora serve`: the publisher of gateway/mqtt/ fed by the gateway, its
// counters in /metrics, its retained reader states with the reader's details, and the HTTP
// API's operations for its command requests.
#pragma once

#include <memory>
#include <ostream>

#include "gateway/gateway.h"
#include "gateway/http_server.h"
#include "gateway/mqtt/publisher.h"
#include "gateway/mqtt_operations.h"

namespace velmora::gateway {

class MqttOutput {
  public:
    // Before gateway.Start: adds itself as a sink and a metrics source. api, token: the
    // gateway's HTTP server and its token, which answer the command requests. Log lines go to
    // err. Throws mqtt::OptionError or mqtt::SpoolError.
    MqttOutput(const mqtt::PublisherOptions& options, Gateway& gateway, HttpServer& api,
               const std::string& token, std::ostream& err);
    // After gateway.Stop: what is left goes out (or to the spool), then "offline".
    void Stop();

  private:
    HttpOperations operations_;
    std::unique_ptr<mqtt::Publisher> publisher_;
};

}  // namespace velmora::gateway
